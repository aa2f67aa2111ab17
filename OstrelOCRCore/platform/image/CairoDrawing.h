#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ImageSeamTypes.h"
#include "OstrelOCRCore/RecognitionRecords.h"
#include "RecognitionRegions.h"

// Cropping, scaling and text drawing with cairo, as the engine's drawing (Drawing.h) describes.
namespace ostrel::ocr::image {

std::optional<Bitmap> cropAndScale(const Bitmap& source, const PixelRect& sourceRect, int width,
                                   int height, bool smooth);
std::optional<Bitmap> drawTextImage(int width, int height, const std::string& text,
                                    const std::string& fontFamily, double pointSize, double x,
                                    double yFromBottom);
void strokeNormalizedRects(Bitmap& bitmap, const std::vector<NormalizedRect>& rects);

}  // namespace ostrel::ocr::image
