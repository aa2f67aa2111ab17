/*
 * Connects to the Wayland display and runs its event queue within a budget. dispatchUntil handles
 * queued events, tests its condition and only then waits on the socket, in slices of at most 50
 * ms; roundtrip uses it to wait for the answer to a sync.
 */
#include "WaylandDisplay.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>

namespace ostrel::desktop::wayland {

namespace {
// Stop requests are noticed at least this often while a wait goes on.
constexpr int stopCheckIntervalMs = 50;
}  // namespace

Failure spentFailure(const Budget& budget) {
  return budget.stop.stop_requested() ? Failure::cancelled : Failure::timedOut;
}

void DisplayCloser::operator()(wl_display* display) const {
  wl_display_flush(display);
  wl_display_disconnect(display);
}

std::expected<Display, Failure> connectDisplay() {
  wl_display* display = wl_display_connect(nullptr);
  if (!display) return std::unexpected(Failure::unavailable);
  return Display(display);
}

std::expected<void, Failure> dispatchUntil(wl_display* display, const Budget& budget,
                                           const std::function<bool()>& done) {
  for (;;) {
    if (wl_display_dispatch_pending(display) < 0) return std::unexpected(Failure::failed);
    if (done()) return {};
    if (budget.stop.stop_requested() || BootClock::now() >= budget.deadline)
      return std::unexpected(spentFailure(budget));
    // Non-zero means events are queued and must be dispatched first. After zero, each path has to
    // end the announced read with either read_events or cancel_read, or other reading threads
    // would keep waiting.
    if (wl_display_prepare_read(display) != 0) continue;
    // EAGAIN only means that the socket is full; the rest stays buffered for the next pass.
    if (wl_display_flush(display) < 0 && errno != EAGAIN) {
      wl_display_cancel_read(display);
      return std::unexpected(Failure::failed);
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(budget.deadline - BootClock::now());
    // The conversion drops fractions, so 1 is added: with 0.4 ms left poll waits 1 ms instead of
    // spinning at 0, and with 200 ms left it waits 50.
    const int slice =
        static_cast<int>(std::clamp<std::int64_t>(left.count() + 1, 1, stopCheckIntervalMs));
    pollfd descriptor{wl_display_get_fd(display), POLLIN, 0};
    const int polled = ::poll(&descriptor, 1, slice);
    if (polled > 0) {
      if (wl_display_read_events(display) < 0) return std::unexpected(Failure::failed);
    } else {
      wl_display_cancel_read(display);
      if (polled < 0 && errno != EINTR) return std::unexpected(Failure::failed);
    }
  }
}

std::expected<void, Failure> roundtrip(wl_display* display, const Budget& budget) {
  bool done = false;
  static const wl_callback_listener listener{[](void* data, wl_callback* callback, std::uint32_t) {
    *static_cast<bool*>(data) = true;
    // Destroyed here once it has fired, so roundtrip may do so only while done is still false.
    wl_callback_destroy(callback);
  }};
  wl_callback* callback = wl_display_sync(display);
  if (!callback) return std::unexpected(Failure::failed);
  wl_callback_add_listener(callback, &listener, &done);
  auto ran = dispatchUntil(display, budget, [&] { return done; });
  // An unanswered callback must not call back into this frame later.
  if (!done) wl_callback_destroy(callback);
  return ran;
}

}  // namespace ostrel::desktop::wayland
