#pragma once

#include <systemd/sd-bus.h>

#include <expected>
#include <functional>
#include <memory>
#include <stop_token>

#include "ostrel/BootClock.h"

// The user's session bus through sd-bus, for the platform code of both helpers' cores. Every
// wait is bounded by the caller's budget and nothing blocks inside sd-bus, so a service that
// accepts and never answers costs the budget, not a hang.
namespace ostrel::desktop::bus {

struct Budget {
  BootClock::time_point deadline;
  std::stop_token stop;
  bool spent() const { return stop.stop_requested() || BootClock::now() >= deadline; }
};

// unavailable: no bus, or no such service; refused: the service said no to this caller;
// failed: any other error reply or an answer that makes no sense.
enum class Failure { unavailable, timedOut, cancelled, refused, failed };
// timedOut or cancelled, whichever ended the budget.
Failure spentFailure(const Budget& budget);

struct BusCloser {
  void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
struct MessageReleaser {
  void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
struct SlotReleaser {
  void operator()(sd_bus_slot* slot) const { sd_bus_slot_unref(slot); }
};
using Bus = std::unique_ptr<sd_bus, BusCloser>;
using Message = std::unique_ptr<sd_bus_message, MessageReleaser>;
using Slot = std::unique_ptr<sd_bus_slot, SlotReleaser>;

// DBUS_SESSION_BUS_ADDRESS, else $XDG_RUNTIME_DIR/bus; the connection completes in the
// background.
std::expected<Bus, Failure> openSessionBus();

// Another bus of this user's session (the accessibility bus), at `address`; the connection
// completes in the background.
std::expected<Bus, Failure> openBusAt(const char* address);

// Runs the bus until `done` says so or the budget is spent.
std::expected<void, Failure> runUntil(sd_bus* bus, const Budget& budget,
                                      const std::function<bool()>& done);

// A method call to fill with sd_bus_message_append; null when it cannot be made.
Message methodCall(sd_bus* bus, const char* service, const char* path, const char* interface,
                   const char* member);
// Sends `call` and returns its reply, which may be an error reply.
std::expected<Message, Failure> call(sd_bus* bus, sd_bus_message* call, const Budget& budget);
bool isErrorReply(sd_bus_message* reply);
// The error reply names a service, object, interface or method that is not there.
bool isMissingReply(sd_bus_message* reply);

}  // namespace ostrel::desktop::bus
