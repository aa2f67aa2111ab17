#include "OstrelPermissionsCore/DesktopPermissionRequest.h"

#include "ScreenshotPortal.h"
#include "SessionBus.h"
#include "WaylandPermissionQueries.h"

namespace PermissionsProbe {

namespace {
// Only to find and discard the picture the request produced.
constexpr std::size_t maxScreenshotFileBytes = 512u << 20;
}  // namespace

std::optional<DesktopRequestOutcome> requestScreenCaptureFromDesktop(
    std::chrono::milliseconds wait) {
  if (!PermissionsPlatform::answersThroughWaylandDesktop(ostrel::currentDesktopSession()))
    return std::nullopt;
  auto bus = ostrel::bus::openSessionBus();
  if (!bus) return DesktopRequestOutcome::unavailable;
  auto answer =
      ostrel::bus::requestScreenshot(bus->get(), {ostrel::bootDeadlineAfter(wait.count()), {}});
  if (!answer) {
    switch (answer.error()) {
      case ostrel::bus::Failure::timedOut:
      case ostrel::bus::Failure::cancelled: return DesktopRequestOutcome::unanswered;
      case ostrel::bus::Failure::refused: return DesktopRequestOutcome::refused;
      case ostrel::bus::Failure::unavailable:
      case ostrel::bus::Failure::failed: return DesktopRequestOutcome::unavailable;
    }
  }
  if (answer->response != 0) return DesktopRequestOutcome::refused;
  if (answer->uri) ostrel::bus::takeScreenshotFile(*answer->uri, maxScreenshotFileBytes);
  return DesktopRequestOutcome::granted;
}

}  // namespace PermissionsProbe
