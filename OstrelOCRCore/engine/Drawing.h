#pragma once

#include <optional>
#include <string>
#include <vector>

#include "OstrelOCRCore/Bitmap.h"
#include "OstrelOCRCore/RecognitionRecords.h"
#include "RecognitionRegions.h"

namespace FocusedWindowOCRService {

// The pixels of `source` (whole pixels, inside the bitmap) drawn into a new width x height
// bitmap: best filter when `smooth`, nearest otherwise. Nothing when a bitmap cannot be made.
std::optional<Bitmap> cropAndScale(const Bitmap& source, const PixelRect& sourceRect, int width,
                                   int height, bool smooth);

// White width x height (each at least 64) with one line of black `text` in the given font
// family and point size, baseline-origin at x, y measured from the bottom.
std::optional<Bitmap> drawTextImage(int width, int height, const std::string& text,
                                    const std::string& fontFamily, double pointSize, double x,
                                    double yFromBottom);

// Outlines each rectangle (normalised, origin bottom-left) on the bitmap.
void strokeNormalizedRects(Bitmap& bitmap, const std::vector<NormalizedRect>& rects);

}  // namespace FocusedWindowOCRService
