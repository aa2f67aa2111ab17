/*
 * Gets the window list out of KWin by having it run a script that calls back over the session bus.
 * Each request opens its own bus connection, exports an object for the report, writes the script
 * to a temporary folder, has KWin load and start it, and runs the bus until the report arrives.
 * The JSON is then parsed together with the outputs learned over Wayland. All steps draw on one
 * budget, and the object must be exported before the script starts, or the call would find no
 * handler.
 */
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>

#include "BusSeamError.h"
#include "CompositorAdapter.h"
#include "DisplayOutputs.h"
#include "KWinReport.h"

namespace ostrel::ocr::wayland {

namespace {

using ostrel::desktop::bus::Failure;

constexpr const char* kwinService = "org.kde.KWin";
constexpr const char* scriptingPath = "/Scripting";
constexpr const char* scriptingInterface = "org.kde.kwin.Scripting";

// The script in a folder of its own that only this user can enter; gone with this object.
class ScriptFile {
 public:
  // Failure shows as an empty path(), since the constructor does not throw for a failed folder or
  // write; the caller must check it before loading.
  explicit ScriptFile(const std::string& text) {
    // A writable array, because mkdtemp replaces the X's in place; the folder it creates has mode
    // 0700.
    char pattern[] = "/tmp/ostrel-kwin-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) return;
    // Set before the file is written, so the destructor removes the folder even when writing
    // fails.
    folder_ = pattern;
    const auto file = folder_ / "frontmost.js";
    std::ofstream out(file);
    out << text;
    // The path is published only once the text has left the stream's buffer, so KWin is not handed
    // a half-written script.
    if (out.flush()) path_ = file.string();
  }
  ~ScriptFile() {
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
  }
  ScriptFile(const ScriptFile&) = delete;
  ScriptFile& operator=(const ScriptFile&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::filesystem::path folder_;
  std::string path_;
};

struct PendingReport {
  std::string kwin;  // KWin's unique name: the only sender we believe
  std::optional<std::string> json;
};

// Runs inside the bus loop of askKWin, with that call's PendingReport as userdata. Returning 0
// leaves a message that is not ours to sd-bus; the other paths send a reply.
int onReport(sd_bus_message* message, void* userdata, sd_bus_error*) {
  auto& pending = *static_cast<PendingReport*>(userdata);
  if (sd_bus_message_is_method_call(message, kwinReportInterface, kwinReportMember) <= 0) return 0;
  const char* sender = sd_bus_message_get_sender(message);
  if (!sender || pending.kwin != sender)
    return sd_bus_reply_method_errorf(message, SD_BUS_ERROR_ACCESS_DENIED, "not KWin");
  const char* text = nullptr;
  if (sd_bus_message_read(message, "s", &text) < 0 || !text)
    return sd_bus_reply_method_errorf(message, SD_BUS_ERROR_INVALID_ARGS, "one string");
  // A report past the size any desktop gives is kept empty: it then reads as no report.
  if (!pending.json) {
    // Only the first report counts. An oversized one is stored as an empty string, which still
    // sets the optional: the wait in askKWin ends at once instead of using up the budget, and
    // parsing then fails.
    pending.json = std::string_view(text).size() <= maxKWinReportBytes ? text : std::string();
  }
  return sd_bus_reply_method_return(message, "");
}

// Process id plus a counter, such as ostrel-frontmost-4242-1 and then -2, so that overlapping
// requests do not load or unload each other's script.
std::string pluginName() {
  static std::atomic<unsigned> counter{0};
  return "ostrel-frontmost-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
}

// A call to `service` with no arguments or with string arguments; the reply, or a failure
// (an error reply counts as `onError`).
std::expected<ostrel::desktop::bus::Message, Failure> callWithStrings(
    sd_bus* bus, const char* service, const char* path, const char* interface, const char* member,
    std::initializer_list<const char*> arguments, const ostrel::desktop::bus::Budget& budget,
    Failure onError) {
  ostrel::desktop::bus::Message call =
      ostrel::desktop::bus::methodCall(bus, service, path, interface, member);
  if (!call) return std::unexpected(Failure::failed);
  for (const char* argument : arguments) {
    if (sd_bus_message_append(call.get(), "s", argument) < 0)
      return std::unexpected(Failure::failed);
  }
  auto reply = ostrel::desktop::bus::call(bus, call.get(), budget);
  if (!reply) return std::unexpected(reply.error());
  // Tested before the general error check so that a missing service stays unavailable whatever
  // onError says.
  if (ostrel::desktop::bus::isMissingReply(reply->get()))
    return std::unexpected(Failure::unavailable);
  if (ostrel::desktop::bus::isErrorReply(reply->get())) return std::unexpected(onError);
  return reply;
}

// Declaration order matters for cleanup: the script folder goes first, then the slot that points
// at pending, then pending itself, and the bus last.
std::expected<CompositorState, Failure> askKWin(const ostrel::desktop::bus::Budget& budget) {
  auto bus = ostrel::desktop::bus::openSessionBus();
  if (!bus) return std::unexpected(bus.error());
  PendingReport pending;
  auto owner = callWithStrings(bus->get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                               "org.freedesktop.DBus", "GetNameOwner", {kwinService}, budget,
                               Failure::unavailable);
  if (!owner) return std::unexpected(owner.error());
  // This pointer refers to memory inside the owner reply, which therefore has to stay alive until
  // the last use below.
  const char* kwin = nullptr;
  const char* self = nullptr;
  if (sd_bus_message_read(owner->get(), "s", &kwin) < 0 || !kwin ||
      sd_bus_get_unique_name(bus->get(), &self) < 0 || !self)
    return std::unexpected(Failure::failed);
  pending.kwin = kwin;

  sd_bus_slot* rawSlot = nullptr;
  if (sd_bus_add_object(bus->get(), &rawSlot, kwinReportPath, onReport, &pending) < 0)
    return std::unexpected(Failure::failed);
  ostrel::desktop::bus::Slot slot(rawSlot);
  ScriptFile script(kwinReportScript(self));
  if (script.path().empty()) return std::unexpected(Failure::failed);
  const std::string plugin = pluginName();
  // Addressed to the unique name, not the well-known one, so the process that gets the script is
  // the one whose report onReport accepts.
  auto loaded = callWithStrings(bus->get(), kwin, scriptingPath, scriptingInterface, "loadScript",
                                {script.path().c_str(), plugin.c_str()}, budget, Failure::failed);
  if (!loaded) return std::unexpected(loaded.error());
  auto started = callWithStrings(bus->get(), kwin, scriptingPath, scriptingInterface, "start", {},
                                 budget, Failure::failed);
  // A failed start skips the wait but keeps its error in reported, so the unload below runs before
  // either failure is returned.
  auto reported = started ? ostrel::desktop::bus::runUntil(bus->get(), budget,
                                                           [&] { return pending.json.has_value(); })
                          : std::expected<void, Failure>(std::unexpected(started.error()));
  // The script has done its work either way; the bus delivers this as it closes.
  sd_bus_call_method_async(bus->get(), nullptr, kwin, scriptingPath, scriptingInterface,
                           "unloadScript", nullptr, nullptr, "s", plugin.c_str());
  if (!reported) return std::unexpected(reported.error());
  // The outputs are asked for last, within what remains of the same budget; if that query fails,
  // the state simply has no outputs.
  auto state = parseKWinReport(*pending.json, displayOutputs({budget.deadline, budget.stop}));
  if (!state) return std::unexpected(Failure::failed);
  return std::move(*state);
}

class KWinAdapter final : public CompositorAdapter {
 public:
  std::expected<CompositorState, OCRErrorCode> state(const WindowSystemBudget& budget) override {
    auto state = askKWin(busBudget(budget));
    if (!state) return std::unexpected(seamError(state.error()));
    return std::move(*state);
  }
};

}  // namespace

std::unique_ptr<CompositorAdapter> makeKWinAdapter() {
  return std::make_unique<KWinAdapter>();
}

}  // namespace ostrel::ocr::wayland
