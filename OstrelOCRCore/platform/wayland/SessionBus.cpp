/*
 * Opens the user's bus and drives it in short turns, so that a call can be given up when its
 * budget is spent. A call is queued asynchronously, its callback stores the reply, and the loop
 * runs until that reply is there.
 */
#include "SessionBus.h"

#include <algorithm>
#include <chrono>
#include <functional>

#include "BoundedSocket.h"

namespace ostrel::wayland {

namespace {
// The longest single wait, so the budget is looked at again at least this often on an idle bus.
constexpr std::chrono::microseconds stopCheckInterval{50'000};
}  // namespace

std::expected<SessionBusPtr, OCRErrorCode> openSessionBus() {
  sd_bus* bus = nullptr;
  if (sd_bus_open_user(&bus) < 0 || bus == nullptr)
    return std::unexpected(errorCode(WindowCaptureError::displayUnavailable));
  return SessionBusPtr(bus);
}

std::expected<void, OCRErrorCode> runBusUntil(sd_bus* bus, const WindowSystemBudget& budget,
                                              const std::function<bool()>& done) {
  while (!done()) {
    if (budget.spent()) return std::unexpected(budgetSpentError(budget));
    const int processed = sd_bus_process(bus, nullptr);
    if (processed < 0) return std::unexpected(errorCode(WindowCaptureError::displayUnavailable));
    // A positive result means that work was done and more may be queued, so `done` is asked again
    // before any wait.
    if (processed > 0) continue;
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
        budget.deadline - ostrel::BootClock::now());
    // The deadline may pass after the check above; without the lower bound a negative remainder
    // would become a huge unsigned timeout.
    const auto slice = std::clamp(left, std::chrono::microseconds(1), stopCheckInterval);
    if (sd_bus_wait(bus, static_cast<std::uint64_t>(slice.count())) < 0)
      return std::unexpected(errorCode(WindowCaptureError::displayUnavailable));
  }
  return {};
}

std::expected<BusMessage, OCRErrorCode> callWithin(sd_bus* bus, sd_bus_message* call,
                                                   const WindowSystemBudget& budget) {
  BusMessage reply;
  auto onReply = [](sd_bus_message* message, void* userdata, sd_bus_error*) -> int {
    // sd-bus keeps the message only for the callback, so the reply takes a reference of its own.
    static_cast<BusMessage*>(userdata)->reset(sd_bus_message_ref(message));
    return 1;
  };
  sd_bus_slot* rawSlot = nullptr;
  // sd-bus's own timeout only backs ours up; the budget decides.
  if (sd_bus_call_async(bus, &rawSlot, call, onReply, &reply, 0) < 0)
    return std::unexpected(errorCode(WindowCaptureError::displayUnavailable));
  // Declared after `reply` and so released first: a call given up is cancelled before the variable
  // its callback writes to is gone.
  BusSlot slot(rawSlot);
  if (auto ran = runBusUntil(bus, budget, [&] { return reply != nullptr; }); !ran)
    return std::unexpected(ran.error());
  return reply;
}

}  // namespace ostrel::wayland
