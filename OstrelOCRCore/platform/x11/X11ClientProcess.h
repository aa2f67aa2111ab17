#pragma once

#include <cstdint>
#include <optional>

#include "XcbSession.h"

namespace ostrel::ocr::x11 {

// The process behind `window`: its _NET_WM_PID, or else what the X server knows of the client
// that created it (X-Resource's client IDs with the local-PID mask; only for clients on this
// machine). Nothing when neither tells.
std::optional<std::int32_t> windowProcessID(XcbSession& session, xcb_window_t window);

}  // namespace ostrel::ocr::x11
