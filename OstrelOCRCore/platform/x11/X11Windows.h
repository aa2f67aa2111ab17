#pragma once

#include <optional>
#include <vector>

#include "CaptureSeamTypes.h"
#include "WindowSystem.h"
#include "XcbSession.h"

// What the X server and the EWMH window manager tell about top-level windows.
namespace ostrel::ocr::x11 {

// _NET_ACTIVE_WINDOW's process (windowProcessID) and WM_CLASS class; nothing without a PID.
std::optional<RunningApplication> activeApplication(XcbSession& session);

// Client windows, top-most first: _NET_CLIENT_LIST_STACKING, or without an EWMH window
// manager the root's children (their WM_STATE client where there is one). Frames in points.
std::vector<ShareableWindow> clientWindows(XcbSession& session, double scale);

// The window's rectangle in root coordinates, in pixels; nothing when it is gone.
std::optional<WindowRect> rectInRoot(XcbSession& session, xcb_window_t window);

}  // namespace ostrel::ocr::x11
