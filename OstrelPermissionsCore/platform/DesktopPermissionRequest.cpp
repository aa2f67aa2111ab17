/*
 * Turns one screenshot attempt over the session bus into a grant outcome: session check,
 * connection, request with a deadline, then the response code. Only the session check yields
 * nullopt; later failures become outcomes.
 */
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
  auto bus = ostrel::desktop::bus::openSessionBus();
  if (!bus) return DesktopRequestOutcome::unavailable;
  auto answer = ostrel::desktop::bus::requestScreenshot(
      bus->get(), {ostrel::bootDeadlineAfter(wait.count()), {}});
  if (!answer) {
    // Silence, whether timed out or cancelled, stays distinct from an explicit no.
    switch (answer.error()) {
      case ostrel::desktop::bus::Failure::timedOut:
      case ostrel::desktop::bus::Failure::cancelled: return DesktopRequestOutcome::unanswered;
      case ostrel::desktop::bus::Failure::refused: return DesktopRequestOutcome::refused;
      case ostrel::desktop::bus::Failure::unavailable:
      case ostrel::desktop::bus::Failure::failed: return DesktopRequestOutcome::unavailable;
    }
  }
  // The call can succeed and still carry a no: response 1 gives refused, 0 goes on to granted.
  if (answer->response != 0) return DesktopRequestOutcome::refused;
  // An answer without a URI still counts as granted; there is just no file to discard.
  if (answer->uri) ostrel::desktop::bus::takeScreenshotFile(*answer->uri, maxScreenshotFileBytes);
  return DesktopRequestOutcome::granted;
}

}  // namespace PermissionsProbe
