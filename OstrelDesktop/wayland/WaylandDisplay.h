#pragma once

#include <wayland-client.h>

#include <expected>
#include <functional>
#include <memory>
#include <stop_token>

#include "ostrel/BootClock.h"

// A client connection to the session's Wayland display (WAYLAND_DISPLAY) whose every wait ends
// with the caller's budget, also when the compositor never answers.
namespace ostrel::desktop::wayland {

struct Budget {
  BootClock::time_point deadline;
  std::stop_token stop;
};

// unavailable: no Wayland display, or not what was asked for there; failed: the compositor
// broke the protocol or the connection.
enum class Failure { unavailable, timedOut, cancelled, failed };
// timedOut or cancelled, whichever ended the budget.
Failure spentFailure(const Budget& budget);

struct DisplayCloser {
  void operator()(wl_display* display) const;
};
using Display = std::unique_ptr<wl_display, DisplayCloser>;

// Connects to the session's display; nothing when there is none.
std::expected<Display, Failure> connectDisplay();

// Dispatches the display's events until `done` says so or the budget is spent.
std::expected<void, Failure> dispatchUntil(wl_display* display, const Budget& budget,
                                           const std::function<bool()>& done);
// Waits until the compositor has handled every request sent so far (and sent their events).
std::expected<void, Failure> roundtrip(wl_display* display, const Budget& budget);

}  // namespace ostrel::desktop::wayland
