/*
 * Opens bus connections and makes calls on them that wait no longer than the caller's budget. A
 * call is sent asynchronously, and runUntil then drives the connection until the callback has
 * stored the reply; signals that other code subscribed to are delivered in the same loop. An error
 * reply counts as a reply, so callers sort it with isErrorReply or isMissingReply.
 */
#include "SessionBus.h"

#include <algorithm>
#include <chrono>

namespace ostrel::desktop::bus {

namespace {
// Stop requests are noticed at least this often while a wait goes on.
constexpr std::chrono::microseconds stopCheckInterval{50'000};
}  // namespace

// A stop request wins when the deadline has passed as well.
Failure spentFailure(const Budget& budget) {
  return budget.stop.stop_requested() ? Failure::cancelled : Failure::timedOut;
}

std::expected<Bus, Failure> openSessionBus() {
  sd_bus* bus = nullptr;
  if (sd_bus_open_user(&bus) < 0 || bus == nullptr) return std::unexpected(Failure::unavailable);
  return Bus(bus);
}

std::expected<Bus, Failure> openBusAt(const char* address) {
  sd_bus* raw = nullptr;
  if (sd_bus_new(&raw) < 0 || raw == nullptr) return std::unexpected(Failure::unavailable);
  // Takes ownership before the setup steps, so a failure in any of them releases the connection.
  Bus bus(raw);
  if (sd_bus_set_address(raw, address) < 0 || sd_bus_set_bus_client(raw, 1) < 0 ||
      sd_bus_start(raw) < 0)
    return std::unexpected(Failure::unavailable);
  return bus;
}

std::expected<void, Failure> runUntil(sd_bus* bus, const Budget& budget,
                                      const std::function<bool()>& done) {
  // The condition is tested before the budget, so a result that is already there counts even when
  // the time is used up.
  while (!done()) {
    if (budget.spent()) return std::unexpected(spentFailure(budget));
    const int processed = sd_bus_process(bus, nullptr);
    if (processed < 0) return std::unexpected(Failure::unavailable);
    // Something was handled and more may be queued; waiting starts only when nothing is left to
    // process.
    if (processed > 0) continue;
    const auto left =
        std::chrono::duration_cast<std::chrono::microseconds>(budget.deadline - BootClock::now());
    // With 3 s left the slice is 50 ms, with 10 ms left it is 10 ms. A deadline that has just
    // passed gives 1 microsecond, not a negative number that the cast would make huge.
    const auto slice = std::clamp(left, std::chrono::microseconds(1), stopCheckInterval);
    if (sd_bus_wait(bus, static_cast<std::uint64_t>(slice.count())) < 0)
      return std::unexpected(Failure::unavailable);
  }
  return {};
}

Message methodCall(sd_bus* bus, const char* service, const char* path, const char* interface,
                   const char* member) {
  sd_bus_message* raw = nullptr;
  if (sd_bus_message_new_method_call(bus, &raw, service, path, interface, member) < 0)
    return nullptr;
  return Message(raw);
}

std::expected<Message, Failure> call(sd_bus* bus, sd_bus_message* call, const Budget& budget) {
  Message reply;
  auto onReply = [](sd_bus_message* message, void* userdata, sd_bus_error*) -> int {
    static_cast<Message*>(userdata)->reset(sd_bus_message_ref(message));
    return 1;
  };
  sd_bus_slot* rawSlot = nullptr;
  // sd-bus's own timeout (0: its default) only backs ours up; the budget decides.
  if (sd_bus_call_async(bus, &rawSlot, call, onReply, &reply, 0) < 0)
    return std::unexpected(Failure::unavailable);
  // Declared after reply and so released first: when the wait fails, the callback is dropped
  // before the object it writes to.
  Slot slot(rawSlot);
  if (auto ran = runUntil(bus, budget, [&] { return reply != nullptr; }); !ran)
    return std::unexpected(ran.error());
  return reply;
}

bool isErrorReply(sd_bus_message* reply) {
  return sd_bus_message_is_method_error(reply, nullptr) > 0;
}

bool isMissingReply(sd_bus_message* reply) {
  for (const char* missing :
       {"org.freedesktop.DBus.Error.ServiceUnknown", "org.freedesktop.DBus.Error.UnknownObject",
        "org.freedesktop.DBus.Error.UnknownInterface", "org.freedesktop.DBus.Error.UnknownMethod",
        "org.freedesktop.DBus.Error.UnknownProperty",
        "org.freedesktop.DBus.Error.NameHasNoOwner"}) {
    if (sd_bus_message_is_method_error(reply, missing) > 0) return true;
  }
  return false;
}

}  // namespace ostrel::desktop::bus
