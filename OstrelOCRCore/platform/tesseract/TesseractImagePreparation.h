#pragma once

#include <memory>
#include <vector>

#include "OstrelOCRCore/Bitmap.h"
#include "PixelBox.h"
#include "RecognizerSeamTypes.h"
#include "TextRecognizer.h"
#include "ostrel/TaskQueue.h"

struct Pix;

namespace ostrel::ocr::tesseract {

struct PixRelease {
  void operator()(Pix* pix) const;
};
using PixPtr = std::unique_ptr<Pix, PixRelease>;

// The image Tesseract reads: 8-bit grey, dark text on a light ground, text at the size the
// level reads best. `scale` maps bitmap pixels to image pixels.
struct PreparedImage {
  PixPtr pix;
  double scale = 1;
  double pixelsPerPoint = 1;  // after scaling
  double glyphHeight = 13;    // the typical letter's height after scaling, as aimed for
  // Light-on-dark panels that were flipped, in image pixels: a row that leaves one changes
  // panel.
  std::vector<PixelBox> panels;
};

// Scale the level aims for when the text cannot be measured: the accurate level brings text to
// about 1.5 px per point, the fast level only brings high-density captures down to about 1 px
// per point.
double preparationScale(RecognitionLevel level, double pixelsPerPoint);

// The region in grey, dark text on a light ground everywhere (a dark page inverted, light
// letters on dark panels flipped, every panel's ground made white), scaled once so that its
// typical letter has the height the level reads best. The scaling and the evening of the
// ground run in `strips` strips on the calling thread and `helpers`. Nothing when the image
// cannot be made (out of memory).
std::optional<PreparedImage> prepareForRecognition(const BitmapRegion& region,
                                                   RecognitionLevel level, double pixelsPerPoint,
                                                   ostrel::TaskQueue* helpers = nullptr,
                                                   int strips = 1);

}  // namespace ostrel::ocr::tesseract
