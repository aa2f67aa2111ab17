#pragma once

#include <systemd/sd-bus.h>

#include <expected>
#include <functional>
#include <memory>

#include "WaylandSeamTypes.h"

// The user's session bus through sd-bus, with every wait bounded by the caller's budget:
// nothing here blocks inside sd-bus, so a service that never answers costs the budget only.
namespace ostrel::wayland {

struct BusCloser {
  void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
struct MessageReleaser {
  void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
struct SlotReleaser {
  void operator()(sd_bus_slot* slot) const { sd_bus_slot_unref(slot); }
};
using SessionBusPtr = std::unique_ptr<sd_bus, BusCloser>;
using BusMessage = std::unique_ptr<sd_bus_message, MessageReleaser>;
using BusSlot = std::unique_ptr<sd_bus_slot, SlotReleaser>;

// The session bus (DBUS_SESSION_BUS_ADDRESS, else $XDG_RUNTIME_DIR/bus), connecting in the
// background; displayUnavailable when there is none.
std::expected<SessionBusPtr, OCRErrorCode> openSessionBus();

// Runs the bus until `done` says so or the budget is spent (then its error).
std::expected<void, OCRErrorCode> runBusUntil(sd_bus* bus, const WindowSystemBudget& budget,
                                              const std::function<bool()>& done);

// Sends `call` and returns its reply, which may be an error reply; the budget's error when
// no reply came in time, displayUnavailable when the bus broke.
std::expected<BusMessage, OCRErrorCode> callWithin(sd_bus* bus, sd_bus_message* call,
                                                   const WindowSystemBudget& budget);

}  // namespace ostrel::wayland
