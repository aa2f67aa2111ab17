#pragma once

#include <vector>

#include "PixelBox.h"
#include "TesseractImagePreparation.h"

namespace ostrel::ocr::tesseract {

// The dark marks of a grey page (dark text on a light ground): the page split at its Otsu
// threshold, and the bounding boxes of its 8-connected dark components.
struct InkComponents {
  int threshold = 128;  // grey levels below it are ink
  PixPtr ink;           // 1 bit per pixel, set where there is ink
  std::vector<PixelBox> boxes;
};

// Nothing when leptonica cannot make the images (out of memory).
std::optional<InkComponents> findInk(Pix* grey);

// Otsu's threshold of a 256-bin grey histogram: the level that best separates two classes.
int otsuThreshold(const std::vector<double>& histogram);

}  // namespace ostrel::ocr::tesseract
