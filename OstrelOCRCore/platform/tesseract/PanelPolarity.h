#pragma once

#include "InkComponents.h"

namespace ostrel::ocr::tesseract {

// Light text on dark panels of an otherwise dark-on-light page: filled buttons, selected rows,
// coloured banners and badges, dark sidebars. Each panel that holds light letters is flipped in
// place, its letters with it, so the whole page reads dark on light and nothing is read twice.
// Light areas inside a panel that are larger than letters (a card on a dark sidebar) keep their
// polarity. Returns the boxes of the panels it flipped.
std::vector<PixelBox> flipDarkPanels(Pix* grey, const InkComponents& ink, double glyphHeight);

}  // namespace ostrel::ocr::tesseract
