/*
 * Builds a compositor state from what applications tell the accessibility bus. The session bus
 * gives that bus's address, the registry's root lists the applications, and each application's
 * children are taken as its windows. States and two rectangles are gathered per window, and
 * accessibleState turns them into the result. All questions after connecting share the caller's
 * deadline, with a shorter one per application. An application that fails is left out or loses
 * details, while failing to reach the registry or spending the whole budget fails the reading.
 */
#include <algorithm>
#include <chrono>
#include <deque>

#include "AccessibleDesktop.h"
#include "BusSeamError.h"
#include "CompositorAdapter.h"
#include "DisplayOutputs.h"

namespace ostrel::ocr::wayland {

namespace {

using ostrel::desktop::bus::Failure;

constexpr const char* accessibleInterface = "org.a11y.atspi.Accessible";
constexpr const char* componentInterface = "org.a11y.atspi.Component";
// The coordinate type argument of GetExtents: 0 asks for positions on the screen, 1 for positions
// relative to the window.
constexpr std::uint32_t screenCoordinates = 0;
constexpr std::uint32_t windowCoordinates = 1;
// One application that does not answer must not cost the whole budget: it is skipped.
constexpr auto applicationWait = std::chrono::milliseconds(250);
// What the bus's answers are read for at most: more applications and top-level windows than a
// desktop has, few enough that the questions asked of each fit in the budget. Applications
// beyond are the oldest ones; a window's extra children are not read.
constexpr std::size_t mostApplications = 256;
constexpr std::size_t mostWindowsPerApplication = 64;
// The two limits above would still allow 256 * 64 = 16384 windows; this one caps the total and is
// checked in both loops.
constexpr std::size_t mostWindows = 1024;

// An object on the bus. Both parts are needed, since each application answers on a connection of
// its own. The strings are copies, because those sd-bus hands out live only as long as their
// message.
struct Reference {
  std::string service;
  std::string path;
};

// A call whose arguments `append` writes; the reply, or a failure (error replies included).
template <class Append>
std::expected<ostrel::desktop::bus::Message, Failure> ask(
    sd_bus* bus, const std::string& service, const std::string& path, const char* interface,
    const char* member, const ostrel::desktop::bus::Budget& budget, Append append) {
  ostrel::desktop::bus::Message call =
      ostrel::desktop::bus::methodCall(bus, service.c_str(), path.c_str(), interface, member);
  // `append` follows sd-bus: a negative result means an argument could not be written, and the
  // call is then not sent.
  if (!call || append(call.get()) < 0) return std::unexpected(Failure::failed);
  auto reply = ostrel::desktop::bus::call(bus, call.get(), budget);
  if (!reply) return std::unexpected(reply.error());
  // Checked ahead of the general case, so that a missing reply comes out as unavailable and other
  // error replies as failed.
  if (ostrel::desktop::bus::isMissingReply(reply->get()))
    return std::unexpected(Failure::unavailable);
  if (ostrel::desktop::bus::isErrorReply(reply->get())) return std::unexpected(Failure::failed);
  return reply;
}
auto noArguments = [](sd_bus_message*) { return 0; };

// Which children of a long list are kept.
enum class Keep { first, last };

// At most `most` children of `of`: the first ones (the rest of the answer is not read) or the
// last ones.
std::expected<std::vector<Reference>, Failure> children(
    sd_bus* bus, const Reference& of, std::size_t most, Keep keep,
    const ostrel::desktop::bus::Budget& budget) {
  auto reply =
      ask(bus, of.service, of.path, accessibleInterface, "GetChildren", budget, noArguments);
  if (!reply) return std::unexpected(reply.error());
  std::vector<Reference> found;
  if (sd_bus_message_enter_container(reply->get(), 'a', "(so)") <= 0)
    return std::unexpected(Failure::failed);
  const char* service = nullptr;
  const char* path = nullptr;
  std::deque<Reference> kept;
  // The read gives 0 at the end of the array and a negative number on a malformed entry; either
  // ends the loop, and what was gathered so far is returned.
  while (sd_bus_message_read(reply->get(), "(so)", &service, &path) > 0) {
    if (!service || !path) continue;
    kept.push_back({service, path});
    // One entry too many is let in, then one is dropped. With `most` 2 and children A, B, C,
    // Keep::first drops C and stops, while Keep::last drops A and reads on, so memory stays
    // bounded however long the list.
    if (kept.size() <= most) continue;
    if (keep == Keep::first) {
      kept.pop_back();
      break;
    }
    kept.pop_front();
  }
  found.assign(kept.begin(), kept.end());
  return found;
}

std::optional<std::string> nameOf(sd_bus* bus, const Reference& of,
                                  const ostrel::desktop::bus::Budget& budget) {
  auto reply = ask(bus, of.service, of.path, "org.freedesktop.DBus.Properties", "Get", budget,
                   [](sd_bus_message* m) {
                     return sd_bus_message_append(m, "ss", accessibleInterface, "Name");
                   });
  const char* name = nullptr;
  // Properties.Get wraps the value in a variant; one that holds no string fails the read. An empty
  // name counts as no name.
  if (!reply || sd_bus_message_read(reply->get(), "v", "s", &name) < 0 || !name || !*name)
    return std::nullopt;
  return name;
}

// Asks the bus daemon and not the application, so the answer does not depend on the application
// responding.
std::optional<std::int32_t> processOf(sd_bus* bus, const std::string& service,
                                      const ostrel::desktop::bus::Budget& budget) {
  auto reply = ask(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                   "GetConnectionUnixProcessID", budget, [&](sd_bus_message* m) {
                     return sd_bus_message_append(m, "s", service.c_str());
                   });
  std::uint32_t pid = 0;
  // The result is a signed 32-bit number, so larger values are refused instead of turning
  // negative; 0 names no process.
  if (!reply || sd_bus_message_read(reply->get(), "u", &pid) < 0 || pid == 0 || pid > INT32_MAX)
    return std::nullopt;
  return static_cast<std::int32_t>(pid);
}

std::optional<std::uint64_t> statesOf(sd_bus* bus, const Reference& of,
                                      const ostrel::desktop::bus::Budget& budget) {
  auto reply = ask(bus, of.service, of.path, accessibleInterface, "GetState", budget, noArguments);
  if (!reply || sd_bus_message_enter_container(reply->get(), 'a', "u") <= 0) return std::nullopt;
  std::uint64_t states = 0;
  std::uint32_t word = 0;
  // Runs at most twice, for shifts 0 and 32: the words {2, 1} become bit 1 and bit 32. A single
  // word leaves the upper half zero, and further words are not read.
  for (int shift = 0; shift < 64 && sd_bus_message_read(reply->get(), "u", &word) > 0; shift += 32)
    states |= static_cast<std::uint64_t>(word) << shift;
  return states;
}

std::optional<WindowRect> extentsOf(sd_bus* bus, const Reference& of, std::uint32_t coordinates,
                                    const ostrel::desktop::bus::Budget& budget) {
  auto reply = ask(bus, of.service, of.path, componentInterface, "GetExtents", budget,
                   [&](sd_bus_message* m) { return sd_bus_message_append(m, "u", coordinates); });
  std::int32_t x = 0, y = 0, width = 0, height = 0;
  if (!reply || sd_bus_message_read(reply->get(), "(iiii)", &x, &y, &width, &height) < 0)
    return std::nullopt;
  return WindowRect{static_cast<double>(x), static_cast<double>(y), static_cast<double>(width),
                    static_cast<double>(height)};
}

std::expected<ostrel::desktop::bus::Bus, Failure> openAccessibilityBus(
    const ostrel::desktop::bus::Budget& budget) {
  auto session = ostrel::desktop::bus::openSessionBus();
  if (!session) return std::unexpected(session.error());
  auto reply = ask(session->get(), "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress",
                   budget, noArguments);
  if (!reply) return std::unexpected(reply.error());
  const char* address = nullptr;
  // `address` points into the reply, which therefore has to outlive the call that opens the bus.
  if (sd_bus_message_read(reply->get(), "s", &address) < 0 || !address || !*address)
    return std::unexpected(Failure::unavailable);
  return ostrel::desktop::bus::openBusAt(address);
}

std::expected<CompositorState, Failure> askAccessibilityBus(
    const ostrel::desktop::bus::Budget& budget) {
  auto bus = openAccessibilityBus(budget);
  if (!bus) return std::unexpected(bus.error());
  // The registry lists applications oldest first: the newest are the ones kept.
  auto applications =
      children(bus->get(), {"org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root"},
               mostApplications, Keep::last, budget);
  if (!applications) return std::unexpected(applications.error());

  std::vector<AccessibleWindow> windows;
  // Walked backwards, so the newest application comes first in the result and the oldest ones are
  // lost when the window limit is reached.
  for (auto app = applications->rbegin(); app != applications->rend(); ++app) {
    if (windows.size() >= mostWindows) break;
    if (budget.spent()) return std::unexpected(ostrel::desktop::bus::spentFailure(budget));
    // One deadline for all questions to this application, not one per question: 250 ms from now,
    // or less when the overall budget ends sooner.
    const ostrel::desktop::bus::Budget appBudget{
        std::min(budget.deadline, ostrel::BootClock::now() + applicationWait), budget.stop};
    auto frames = children(bus->get(), *app, mostWindowsPerApplication, Keep::first, appBudget);
    // Only a failed child list drops the application; a missing name or process merely leaves that
    // field empty on its windows.
    if (!frames) continue;
    const std::optional<std::string> appName = nameOf(bus->get(), *app, appBudget);
    const std::optional<std::int32_t> pid = processOf(bus->get(), app->service, appBudget);
    for (const auto& frame : *frames) {
      if (windows.size() >= mostWindows) break;
      AccessibleWindow window;
      window.processID = pid;
      window.appName = appName;
      // Unanswered states count as 0, which accessibleState reads as neither showing nor active.
      window.states = statesOf(bus->get(), frame, appBudget).value_or(0);
      // Both rectangles are asked for because comparing them is how accessibleState tells a real
      // screen position from a made-up one.
      window.onScreen = extentsOf(bus->get(), frame, screenCoordinates, appBudget);
      window.inWindow = extentsOf(bus->get(), frame, windowCoordinates, appBudget);
      windows.push_back(std::move(window));
    }
  }
  // Checked once more because applications skipped after the budget ran out would otherwise make a
  // partial list look complete.
  if (budget.spent()) return std::unexpected(ostrel::desktop::bus::spentFailure(budget));
  return accessibleState(windows, displayOutputs({budget.deadline, budget.stop}));
}

class AccessibilityAdapter final : public CompositorAdapter {
 public:
  // Translates at the seam: the window system's budget becomes a bus budget, and a bus failure
  // becomes an OCR error code.
  std::expected<CompositorState, OCRErrorCode> state(const WindowSystemBudget& budget) override {
    auto state = askAccessibilityBus(busBudget(budget));
    if (!state) return std::unexpected(seamError(state.error()));
    return std::move(*state);
  }
};

}  // namespace

std::unique_ptr<CompositorAdapter> makeAccessibilityAdapter() {
  return std::make_unique<AccessibilityAdapter>();
}

}  // namespace ostrel::ocr::wayland
