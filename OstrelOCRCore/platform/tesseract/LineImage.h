#pragma once

#include <vector>

#include "InkMarks.h"
#include "ScreenLines.h"
#include "TesseractImagePreparation.h"

namespace ostrel::ocr::tesseract {

// The image one line is read from: the line's own rectangle of the page with a margin, where
// the ink that is not the line's is painted out: marks that reach out of the line's box (a
// neighbouring line's descenders, a field's border, a ruling) and marks taken out of lines for
// their shape. Stray marks within the line's box (a dot the finder left alone) stay.
struct LineImage {
  PixPtr pix;
  int left = 0;  // where the image's origin lies on the page
  int top = 0;
};

// Margin around the line's marks: a quarter of a letter height, at least 2 px.
PixelBox lineRectangle(const ScreenLine& line, int pageWidth, int pageHeight);

// Boxes of the marks taken out of lines, sorted for cutLineImage.
std::vector<PixelBox> sortedBoxes(const std::vector<InkMark>& marks,
                                  const std::vector<std::size_t>& which);

// Nothing when leptonica cannot make the image (out of memory).
std::optional<LineImage> cutLineImage(Pix* page, const ScreenLine& line,
                                      const std::vector<PixelBox>& removed, int threshold);

}  // namespace ostrel::ocr::tesseract
