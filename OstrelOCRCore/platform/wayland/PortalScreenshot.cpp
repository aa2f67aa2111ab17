#include "PortalScreenshot.h"

#include "ImageCodec.h"
#include "ScreenshotPortal.h"

namespace ostrel::wayland {

namespace {

// A screenshot file larger than this is not one we asked for.
constexpr std::size_t maxScreenshotFileBytes = 512u << 20;

OCRErrorCode seamError(ostrel::bus::Failure failure) {
  using ostrel::bus::Failure;
  switch (failure) {
    case Failure::unavailable: return errorCode(WindowCaptureError::displayUnavailable);
    case Failure::timedOut: return errorCode(OCRError::timedOut);
    case Failure::cancelled: return cancellationError();
    case Failure::refused: return errorCode(WindowCaptureError::permissionDenied);
    case Failure::failed: break;
  }
  return errorCode(WindowCaptureError::captureFailed);
}

}  // namespace

bool portalScreenshotAllowed(const WindowSystemBudget& budget) {
  auto bus = ostrel::bus::openSessionBus();
  if (!bus) return false;
  const ostrel::bus::Budget busBudget{budget.deadline, budget.stop};
  auto offered = ostrel::bus::screenshotPortalOffered(bus->get(), busBudget);
  if (!offered || !*offered) return false;
  auto granted = ostrel::bus::screenshotsGranted(bus->get(), busBudget);
  return granted && *granted;
}

std::expected<Bitmap, OCRErrorCode> portalScreenshot(const WindowSystemBudget& budget) {
  auto bus = ostrel::bus::openSessionBus();
  if (!bus) return std::unexpected(seamError(bus.error()));
  auto answer = ostrel::bus::requestScreenshot(bus->get(), {budget.deadline, budget.stop});
  if (!answer) return std::unexpected(seamError(answer.error()));
  if (answer->response != 0)
    return std::unexpected(errorCode(WindowCaptureError::permissionDenied));
  if (!answer->uri) return std::unexpected(errorCode(WindowCaptureError::captureFailed));
  auto bytes = ostrel::bus::takeScreenshotFile(*answer->uri, maxScreenshotFileBytes);
  auto image = bytes ? decodePNG(*bytes) : std::nullopt;
  if (!image) return std::unexpected(errorCode(WindowCaptureError::captureFailed));
  return std::move(*image);
}

}  // namespace ostrel::wayland
