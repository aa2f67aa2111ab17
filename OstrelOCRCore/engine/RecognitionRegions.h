#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "OstrelOCRCore/Bitmap.h"

namespace FocusedWindowOCRService {

// Pixel rectangle, origin at the top-left corner of the image.
struct PixelRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

struct OCRRegion {
  PixelRect sourceRect;
  double renderScale = 1;
  friend bool operator==(const OCRRegion&, const OCRRegion&) = default;
};

std::vector<OCRRegion> recognitionRegions(std::int64_t imageWidth, std::int64_t imageHeight,
                                          double pointPixelScale);
std::vector<std::int64_t> tileOrigins(std::int64_t length);
std::vector<OCRRegion> fallbackQuadrantRegions(std::int64_t imageWidth, std::int64_t imageHeight);
// The region's source rectangle rounded outward to whole pixels and clipped to `image`;
// nothing when it lies outside or is not finite.
std::optional<PixelRect> regionCut(const Bitmap& image, const OCRRegion& region);
// The region cut out of `image` and scaled by its renderScale; nothing when it lies outside.
std::optional<Bitmap> render(const Bitmap& image, const OCRRegion& region);

}  // namespace FocusedWindowOCRService
