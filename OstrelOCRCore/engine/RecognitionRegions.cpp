/*
 * Plans which rectangles of an image are read and how far each is enlarged. The plan is one region
 * for a small image or overlapping tiles for a large one, with quadrants as a second plan. Regions
 * are listed row by row from the top, and the scan relies on that order when it skips lower rows.
 * regionCut() then fits a planned rectangle to a real bitmap, and render() scales what it returns.
 */
#include "RecognitionRegions.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "Drawing.h"

namespace FocusedWindowOCRService {

namespace {

constexpr std::int64_t longestSideForOneRegion = 3200;
constexpr std::int64_t areaForOneRegion = 3'000'000;
constexpr std::int64_t tileSide = 1800;
// Smaller than tileSide by 180, so neighbouring tiles share at least 180 pixels and a line cut by
// one tile's edge can be whole in the next.
constexpr std::int64_t tileStride = 1620;
constexpr std::size_t tileCountLimit = 16;
constexpr double targetRenderedArea = 6'500'000;
constexpr double retinaThreshold = 1.5;

// A single region has at most 3,000,000 pixels, where the target alone would allow sqrt(6.5 / 3),
// about 1.47, so these caps always decide.
constexpr double singleRegionCapLowDensity = 1.25;
constexpr double singleRegionCapHighDensity = 1.0;
// A full 1800 x 1800 tile could grow by about 1.42 to reach the target: low density keeps that
// value, high density is held to 1.15.
constexpr double tileCapLowDensity = 1.6;
constexpr double tileCapHighDensity = 1.15;
constexpr double quadrantCap = 1.25;

// Enlarges small regions towards the target pixel count, never shrinks, never above the cap.
double renderScaleFor(double width, double height, double cap) {
  const double area = width * height;
  // The scale applies to both sides, so area grows by its square, hence the root. The inner max
  // prevents division by zero.
  return std::max(1.0, std::min(std::sqrt(targetRenderedArea / std::max(area, 1.0)), cap));
}

OCRRegion regionOf(std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height,
                   double cap) {
  const double w = static_cast<double>(width);
  const double h = static_cast<double>(height);
  return OCRRegion{
      .sourceRect = {static_cast<double>(x), static_cast<double>(y), w, h},
      .renderScale = renderScaleFor(w, h, cap),
  };
}

// The first `limit` entries of tileOrigins(length), computed without listing the rest, so a
// huge side costs no more than a small one.
std::vector<std::int64_t> firstTileOrigins(std::int64_t length, std::size_t limit) {
  if (length <= tileSide) return {0};
  const std::int64_t lastStart = length - tileSide;
  // For 5000, lastStart is 3200 and strideCount 2, giving 0 and 1620, then 3200 for the edge. For
  // 3420 the second stride already lands on lastStart, so no duplicate is added.
  const std::int64_t strideCount = lastStart / tileStride + 1;
  std::vector<std::int64_t> origins;
  for (std::int64_t k = 0; k < strideCount && origins.size() < limit; ++k) {
    origins.push_back(k * tileStride);
  }
  // The last tile ends exactly at the edge.
  if (origins.size() < limit && (strideCount - 1) * tileStride != lastStart) {
    origins.push_back(lastStart);
  }
  return origins;
}

// Both limits are inclusive: 2000 x 1500 is exactly 3,000,000 and still one region.
bool isLarge(std::int64_t width, std::int64_t height) {
  if (std::max(width, height) > longestSideForOneRegion) return true;
  std::int64_t area = 0;
  if (__builtin_mul_overflow(width, height, &area)) return true;
  return area > areaForOneRegion;
}

}  // namespace

std::vector<std::int64_t> tileOrigins(std::int64_t length) {
  return firstTileOrigins(length, static_cast<std::size_t>(-1));
}

std::vector<OCRRegion> recognitionRegions(std::int64_t imageWidth, std::int64_t imageHeight,
                                          double pointPixelScale) {
  if (imageWidth <= 0 || imageHeight <= 0) return {};
  const bool lowDensity = pointPixelScale < retinaThreshold;
  if (!isLarge(imageWidth, imageHeight)) {
    return {regionOf(0, 0, imageWidth, imageHeight,
                     lowDensity ? singleRegionCapLowDensity : singleRegionCapHighDensity)};
  }
  const double cap = lowDensity ? tileCapLowDensity : tileCapHighDensity;
  const auto xs = firstTileOrigins(imageWidth, tileCountLimit);
  const auto ys = firstTileOrigins(imageHeight, tileCountLimit);
  std::vector<OCRRegion> plan;
  for (const std::int64_t y : ys) {
    for (const std::int64_t x : xs) {
      // Rows fill from the top, so the limit drops the bottom: 5000 x 10000 has 3 x 7 tiles and
      // keeps five rows plus one tile.
      if (plan.size() == tileCountLimit) return plan;
      plan.push_back(regionOf(x, y, std::min(imageWidth - x, tileSide),
                              std::min(imageHeight - y, tileSide), cap));
    }
  }
  return plan;
}

std::vector<OCRRegion> fallbackQuadrantRegions(std::int64_t imageWidth, std::int64_t imageHeight) {
  // Half of each side rounded up, at least 1.
  const auto half = [](std::int64_t side) -> std::int64_t {
    // A side of 5 splits into 3 and 2. Halving first avoids the overflow that side + 1 could
    // cause.
    return side <= 1 ? 1 : side / 2 + side % 2;
  };
  const std::int64_t hw = half(imageWidth);
  const std::int64_t hh = half(imageHeight);
  std::vector<OCRRegion> quadrants;
  for (const std::int64_t y : {std::int64_t{0}, hh}) {
    if (y >= imageHeight) continue;
    const std::int64_t rowHeight = std::min(imageHeight - y, hh);
    if (imageWidth > 0) {
      quadrants.push_back(regionOf(0, y, std::min(imageWidth, hw), rowHeight, quadrantCap));
    }
    if (hw < imageWidth) {
      quadrants.push_back(regionOf(hw, y, std::min(imageWidth - hw, hw), rowHeight, quadrantCap));
    }
  }
  return quadrants;
}

std::optional<PixelRect> regionCut(const Bitmap& image, const OCRRegion& region) {
  const PixelRect& source = region.sourceRect;
  if (!std::isfinite(source.x) || !std::isfinite(source.y) || !std::isfinite(source.width) ||
      !std::isfinite(source.height) || !std::isfinite(region.renderScale)) {
    return std::nullopt;
  }
  // Outward to whole pixels (a negative size counts from the other corner), then inside the
  // image.
  const double minX = std::floor(std::min(source.x, source.x + source.width));
  const double minY = std::floor(std::min(source.y, source.y + source.height));
  const double maxX = std::ceil(std::max(source.x, source.x + source.width));
  const double maxY = std::ceil(std::max(source.y, source.y + source.height));
  // An x of -2.5 with width 10.2 spans -3 to 8 in whole pixels and is clipped to 0 to 8.
  const double left = std::max(minX, 0.0);
  const double top = std::max(minY, 0.0);
  const double right = std::min(maxX, static_cast<double>(image.width()));
  const double bottom = std::min(maxY, static_cast<double>(image.height()));
  if (right <= left || bottom <= top) return std::nullopt;
  return PixelRect{left, top, right - left, bottom - top};
}

std::optional<Bitmap> render(const Bitmap& image, const OCRRegion& region) {
  const std::optional<PixelRect> cut = regionCut(image, region);
  if (!cut) return std::nullopt;
  // std::round takes halves away from zero.
  const double width = std::max(1.0, std::round(cut->width * region.renderScale));
  const double height = std::max(1.0, std::round(cut->height * region.renderScale));
  // Compared while still double, because converting a value outside int's range is undefined.
  if (width > static_cast<double>(Bitmap::maxSide) ||
      height > static_cast<double>(Bitmap::maxSide)) {
    return std::nullopt;
  }
  return cropAndScale(image, *cut, static_cast<int>(width), static_cast<int>(height),
                      /*smooth=*/region.renderScale > 1);
}

}  // namespace FocusedWindowOCRService
