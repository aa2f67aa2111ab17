#include "WindowImageCapture.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "ImageCodec.h"
#include "OstrelOCRCore/OCRLog.h"
#include "WindowSelection.h"

namespace FocusedWindowOCRService {

std::optional<std::int64_t> pixelLength(double points, double scale) {
  const double pixels = std::round(scale * std::abs(points));
  if (!std::isfinite(pixels) || pixels > static_cast<double>(Bitmap::maxSide)) return std::nullopt;
  return std::max<std::int64_t>(1, static_cast<std::int64_t>(pixels));
}

WindowSystemResult<std::optional<CapturedWindowImage>> captureFocusedWindowImage(
    const Target& target, const WindowSystemBudget& budget, CaptureOutcome* outcome) {
  return captureFocusedWindowImage(target, *windowSystem(), budget, outcome);
}

CaptureEnding whyNoWindow(WindowSystem& system, std::int32_t processID,
                          const WindowSystemBudget& budget) {
  if (!system.processExists(processID)) return CaptureEnding::noSuchProcess;
  auto all = system.shareableWindows(/*excludingDesktopWindows=*/false,
                                     /*onScreenWindowsOnly=*/false, budget);
  if (!all) return CaptureEnding::noCapturableWindow;
  bool any = false;
  bool minimized = false;
  bool onScreen = false;
  for (const ShareableWindow& window : *all) {
    if (window.owningProcessID != processID) continue;
    any = true;
    minimized |= window.isMinimized;
    onScreen |= window.isOnScreen;
  }
  if (!any) return CaptureEnding::noWindow;
  if (onScreen) return CaptureEnding::noCapturableWindow;
  return minimized ? CaptureEnding::windowMinimized : CaptureEnding::windowNotOnScreen;
}

WindowSystemResult<std::optional<CapturedWindowImage>> captureFocusedWindowImage(
    const Target& target, WindowSystem& system, const WindowSystemBudget& budget,
    CaptureOutcome* outcome) {
  auto nothing = [&](CaptureEnding ending) {
    if (outcome) outcome->ending = ending;
    return WindowSystemResult<std::optional<CapturedWindowImage>>(std::nullopt);
  };
  auto permissionDenied = [&] {
    OCRLog::info(OCRLog::Category::tavik,
                 "focused-window OCR skipped - screen recording permission denied");
    // Only a caller that reports the ending pays for finding out why.
    if (outcome) outcome->refusal = system.screenAccessRefusal(budget);
    return nothing(CaptureEnding::screenCaptureDenied);
  };
  if (!system.preflightScreenCaptureAccess(budget)) return permissionDenied();
  auto windows = system.shareableWindows(/*excludingDesktopWindows=*/false,
                                         /*onScreenWindowsOnly=*/true, budget);
  if (!windows) return std::unexpected(windows.error());
  std::optional<ShareableWindow> window = frontmostWindow(*windows, target.processID);
  // Only a caller that reports the ending pays for finding out why.
  if (!window) {
    return nothing(outcome ? whyNoWindow(system, target.processID, budget)
                           : CaptureEnding::noCapturableWindow);
  }

  WindowContentInfo info = system.contentInfo(*window, budget);
  const double readScale = static_cast<double>(info.pointPixelScale);
  // Not-a-number fails the comparison as well and becomes 1.
  const double scale = readScale > 1 ? readScale : 1.0;
  WindowRect content = info.contentRect.value_or(window->frame);
  if (content.width == 0 || content.height == 0) content = window->frame;

  std::optional<std::int64_t> width = pixelLength(content.width, scale);
  std::optional<std::int64_t> height = pixelLength(content.height, scale);
  // Beyond what a bitmap may hold: the window system could not deliver it either.
  if (!width || !height) return nothing(CaptureEnding::noCapturableWindow);

  auto image = system.captureImage(*window, *width, *height, budget);
  // A desktop that asks its user or says no at the capture itself is a missing permission too.
  if (!image && image.error() == errorCode(WindowCaptureError::permissionDenied))
    return permissionDenied();
  if (!image) return std::unexpected(image.error());
  if (!*image || (*image)->width() < 1 || (*image)->height() < 1) {
    return nothing(CaptureEnding::noCapturableWindow);
  }
  if (outcome) outcome->image = CapturedImageSize{(*image)->width(), (*image)->height(), scale};
  return CapturedWindowImage{std::make_shared<const Bitmap>(std::move(**image)), scale};
}

std::optional<std::vector<std::uint8_t>> pngData(const Bitmap& bitmap) {
  return encodePNG(bitmap);
}

}  // namespace FocusedWindowOCRService
