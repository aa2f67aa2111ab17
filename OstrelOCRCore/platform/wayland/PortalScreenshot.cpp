/*
 * Takes a screenshot through the desktop portal: it opens a session bus, waits for the portal's
 * answer within the budget, then reads and decodes the file the answer names. Every failure on the
 * way is returned as a seam error code.
 */
#include "PortalScreenshot.h"

#include "BusSeamError.h"
#include "ImageCodec.h"
#include "ScreenshotPortal.h"

namespace ostrel::ocr::wayland {

namespace {

// A screenshot file larger than this is not one we asked for.
constexpr std::size_t maxScreenshotFileBytes = 512u << 20;

}  // namespace

std::expected<Bitmap, OCRErrorCode> portalScreenshot(const WindowSystemBudget& budget) {
  auto bus = ostrel::desktop::bus::openSessionBus();
  if (!bus) return std::unexpected(seamError(bus.error()));
  auto answer = ostrel::desktop::bus::requestScreenshot(bus->get(), {budget.deadline, budget.stop});
  if (!answer) return std::unexpected(seamError(answer.error()));
  if (answer->response != 0)
    return std::unexpected(errorCode(WindowCaptureError::permissionDenied));
  if (!answer->uri) return std::unexpected(errorCode(WindowCaptureError::captureFailed));
  auto bytes = ostrel::desktop::bus::takeScreenshotFile(*answer->uri, maxScreenshotFileBytes);
  // Decoding is tried only if the file could be read; both failures leave image empty and share
  // one error below.
  auto image = bytes ? decodePNG(*bytes) : std::nullopt;
  if (!image) return std::unexpected(errorCode(WindowCaptureError::captureFailed));
  return std::move(*image);
}

}  // namespace ostrel::ocr::wayland
