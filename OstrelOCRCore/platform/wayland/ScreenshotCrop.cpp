/*
 * Maps a window's rectangle from layout coordinates to pixels of a screenshot. One density, taken
 * from the widths, serves both axes.
 */
#include "ScreenshotCrop.h"

#include <algorithm>
#include <cmath>

namespace ostrel::ocr::wayland {

std::optional<PixelRect> frameInScreenshot(const WindowRect& frame, const WindowRect& layout,
                                           int width, int height) {
  const double layoutWidth = std::abs(layout.width);
  // The negated comparison also turns away a NaN width, which `layoutWidth <= 0` would let
  // through.
  if (!(layoutWidth > 0) || width < 1 || height < 1) return std::nullopt;
  const double density = width / layoutWidth;
  if (!std::isfinite(density)) return std::nullopt;
  // Edges are rounded, not sizes, so adjoining frames share a pixel edge. At density 2, x 100.25
  // and width 50.5 give edges 201 and 302, thus 101 pixels.
  const double left = std::round((frame.x - layout.x) * density);
  const double top = std::round((frame.y - layout.y) * density);
  const double right = std::round((frame.x + std::abs(frame.width) - layout.x) * density);
  const double bottom = std::round((frame.y + std::abs(frame.height) - layout.y) * density);
  const double x0 = std::clamp(left, 0.0, static_cast<double>(width));
  const double y0 = std::clamp(top, 0.0, static_cast<double>(height));
  const double x1 = std::clamp(right, 0.0, static_cast<double>(width));
  const double y1 = std::clamp(bottom, 0.0, static_cast<double>(height));
  if (!(x1 - x0 >= 1) || !(y1 - y0 >= 1)) return std::nullopt;
  return PixelRect{x0, y0, x1 - x0, y1 - y0};
}

}  // namespace ostrel::ocr::wayland
