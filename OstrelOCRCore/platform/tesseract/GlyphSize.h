#pragma once

#include <optional>
#include <vector>

#include "PixelBox.h"

namespace ostrel::ocr::tesseract {

// The typical height in pixels of the letters on a page, from its ink components: the median
// height of the components shaped like letters (not hairlines, dots, rulings or panels).
// Nothing when too few letters were found to tell.
std::optional<double> typicalGlyphHeight(const std::vector<PixelBox>& components);

}  // namespace ostrel::ocr::tesseract
