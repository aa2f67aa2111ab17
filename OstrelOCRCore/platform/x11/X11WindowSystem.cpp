/*
 * Serves the window-system calls on X11 by opening a session in each call and passing it to the
 * helpers that talk to the server. No session outlives its call, so a listed window is tied to a
 * later capture by its ID alone. The server speaks in pixels; listed frames and content rectangles
 * are divided by the same scale and must stay in the same units.
 */
#include "X11WindowSystem.h"

#include <algorithm>

#include "X11WindowCapture.h"
#include "X11Windows.h"
#include "XcbSession.h"

namespace ostrel::ocr::x11 {

// Every call asks the X server alone, whose answers are not waited for on anyone's behalf: the
// budgets go unused.

std::optional<RunningApplication> X11WindowSystem::frontmostApplication(const WindowSystemBudget&) {
  auto session = XcbSession::open();
  if (!session) return std::nullopt;
  return activeApplication(*session);
}

bool X11WindowSystem::preflightScreenCaptureAccess(const WindowSystemBudget&) {
  auto session = XcbSession::open();
  if (!session) return false;
  // A read of the root's top left pixel is a real trial of the request that captures depend on; a
  // connection alone would not show that it is allowed.
  auto cookie = xcb_get_image(session->connection(), XCB_IMAGE_FORMAT_Z_PIXMAP, session->root(), 0,
                              0, 1, 1, ~0u);
  Reply<xcb_get_image_reply_t> pixel(xcb_get_image_reply(session->connection(), cookie, nullptr));
  return pixel != nullptr;
}

std::optional<ScreenAccessRefusal> X11WindowSystem::screenAccessRefusal(const WindowSystemBudget&) {
  // A server that answers and still hands out no pixels gives no reason to tell.
  if (!XcbSession::open()) return ScreenAccessRefusal::noDisplay;
  return std::nullopt;
}

WindowSystemResult<std::vector<ShareableWindow>> X11WindowSystem::shareableWindows(
    bool excludingDesktopWindows, bool onScreenWindowsOnly, const WindowSystemBudget&) {
  auto session = XcbSession::open();
  if (!session) return std::unexpected(errorCode(WindowCaptureError::displayUnavailable));
  // The scale is held to at least 1: at 2 a window 1600 pixels wide is listed as 800, while 0.5
  // leaves it at 1600.
  std::vector<ShareableWindow> windows =
      clientWindows(*session, std::max(1.0, static_cast<double>(session->pointPixelScale())));
  // Layer -1 belongs to windows kept below others, which stay; the desktop's -1000 falls under the
  // limit.
  std::erase_if(windows, [&](const ShareableWindow& window) {
    return (onScreenWindowsOnly && !window.isOnScreen) ||
           (excludingDesktopWindows && window.windowLayer < -1);
  });
  return windows;
}

WindowContentInfo X11WindowSystem::contentInfo(const ShareableWindow& window,
                                               const WindowSystemBudget&) {
  auto session = XcbSession::open();
  if (!session) return {};
  const float scale = session->pointPixelScale();
  // The rectangle stays empty if the window has gone, while the scale is reported all the same.
  WindowContentInfo info{scale, std::nullopt};
  // The window as it is now; it may have moved or been resized since it was listed.
  if (auto rect = rectInRoot(*session, static_cast<xcb_window_t>(window.windowID))) {
    // The same lower limit as in shareableWindows. It applies to the division only; the reported
    // scale is passed on as it is.
    const double points = scale > 1 ? scale : 1.0;
    info.contentRect =
        WindowRect{rect->x / points, rect->y / points, rect->width / points, rect->height / points};
  }
  return info;
}

WindowSystemResult<std::optional<Bitmap>> X11WindowSystem::captureImage(
    const ShareableWindow& window, std::int64_t pixelWidth, std::int64_t pixelHeight,
    const WindowSystemBudget&) {
  auto session = XcbSession::open();
  if (!session) return std::unexpected(errorCode(WindowCaptureError::displayUnavailable));
  // The ID is the X window's own, as clientWindows stored it, so the cast gives back the same
  // window.
  return captureWindow(*session, static_cast<xcb_window_t>(window.windowID), pixelWidth,
                       pixelHeight);
}

std::shared_ptr<WindowSystem> makeX11WindowSystem() {
  return std::make_shared<X11WindowSystem>();
}

}  // namespace ostrel::ocr::x11
