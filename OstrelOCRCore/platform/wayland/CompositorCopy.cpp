/*
 * Turns a window's frame in layout points into pixels. The frame is clipped to one output, rounded
 * out to whole points, copied by copyOutputRegion and converted to a Bitmap. A stage that fails
 * ends the call with an error code, and nothing is kept between calls.
 */
#include "CompositorCopy.h"

#include <algorithm>
#include <cmath>

#include "ShmPixels.h"

namespace ostrel::ocr::wayland {

namespace {

OCRErrorCode seamError(ostrel::ocr::wayland::Failure failure) {
  using ostrel::ocr::wayland::Failure;
  switch (failure) {
    case Failure::unavailable: return errorCode(WindowCaptureError::displayUnavailable);
    case Failure::timedOut: return errorCode(OCRError::timedOut);
    case Failure::cancelled: return cancellationError();
    case Failure::failed: break;
  }
  return errorCode(WindowCaptureError::captureFailed);
}

}  // namespace

std::expected<CopiedArea, OCRErrorCode> compositorCopy(const CompositorState& state,
                                                       const WindowRect& frame,
                                                       const WindowSystemBudget& budget) {
  const CompositorOutput* output = outputFor(state, frame);
  // Null means the state has no outputs at all; a frame lying a point or more clear of them gets
  // the first output and ends at the size check below.
  if (!output) return std::unexpected(errorCode(WindowCaptureError::displayUnavailable));
  // Whole points of the frame that lie on the output, in the output's own coordinates.
  const WindowRect& screen = output->rect;
  const double left = std::max(frame.x, screen.x);
  const double top = std::max(frame.y, screen.y);
  const double right = std::min(frame.x + std::abs(frame.width), screen.x + std::abs(screen.width));
  const double bottom =
      std::min(frame.y + std::abs(frame.height), screen.y + std::abs(screen.height));
  // Rounding outwards keeps partly covered points: on a screen at x 1920, a frame from 1900.5 to
  // 2100.7 is clipped to 1920, giving x0 = 0 and x1 = ceil(180.7) = 181.
  const double x0 = std::floor(left - screen.x), y0 = std::floor(top - screen.y);
  const double x1 = std::ceil(right - screen.x), y1 = std::ceil(bottom - screen.y);
  // Written as negated comparisons so that a NaN coordinate fails too, before the casts to int32
  // below.
  if (!(x1 - x0 >= 1) || !(y1 - y0 >= 1) || !(x1 <= Bitmap::maxSide) || !(y1 <= Bitmap::maxSide))
    return std::unexpected(errorCode(WindowCaptureError::windowUnavailable));

  const ostrel::ocr::wayland::Region region{
      static_cast<std::int32_t>(x0), static_cast<std::int32_t>(y0),
      static_cast<std::int32_t>(x1 - x0), static_cast<std::int32_t>(y1 - y0)};
  auto frameCopy =
      ostrel::ocr::wayland::copyOutputRegion(output->name, region, {budget.deadline, budget.stop});
  if (!frameCopy) return std::unexpected(seamError(frameCopy.error()));
  auto image = bitmapFromFrame(*frameCopy);
  if (!image) return std::unexpected(errorCode(WindowCaptureError::unsupportedPixelFormat));
  return CopiedArea{std::move(*image), WindowRect{screen.x + x0, screen.y + y0, x1 - x0, y1 - y0}};
}

}  // namespace ostrel::ocr::wayland
