/*
 * Brings up a private sway compositor, and on request a session bus and PipeWire, in a fresh
 * folder under /tmp, and drives it through swaymsg. The constructor works through its steps in
 * order and returns when one fails, leaving the reason in problem_, which running() tests. The
 * socket names it finds in the folder feed clientEnvironment() and the swaymsg calls, so those
 * need a session that came up. Windows are started through sway and then looked up by polling its
 * layout tree until a visible one matches.
 */
#include "HeadlessSway.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <thread>

#include "TestWindowProcess.h"

namespace ostrel::testing {

namespace {

constexpr const char* searchPath = "/usr/local/bin:/usr/bin:/bin";

// Sleeps 20 ms between tries. The call after the loop is a last try at the deadline, so even a
// limit of zero tests the predicate once. The limit does not interrupt a predicate that is already
// running.
template <class Predicate>
bool waitFor(Predicate ready, std::chrono::milliseconds limit) {
  const auto giveUp = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < giveUp) {
    if (ready()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return ready();
}

// Searches depth first and returns a copy of the first match, so the result outlives the tree.
// Only nodes with a pid are compared; the others just lead to their children. A discarded tree,
// from a reply that was not JSON, contains no keys and gives nothing, so a caller that polls
// simply tries again.
std::optional<nlohmann::json> findWindow(const nlohmann::json& node, const std::string& name) {
  const bool isView = node.contains("pid");
  if (isView) {
    // app_id is null for an XWayland window, and value() returns that null rather than the
    // default. Testing the type first keeps get<std::string>() from throwing on it.
    const auto appID = node.value("app_id", nlohmann::json()).is_string()
                           ? node["app_id"].get<std::string>()
                           : std::string();
    std::string className;
    if (node.contains("window_properties") && node["window_properties"].contains("class") &&
        node["window_properties"]["class"].is_string())
      className = node["window_properties"]["class"].get<std::string>();
    const auto title = node.value("name", nlohmann::json()).is_string()
                           ? node["name"].get<std::string>()
                           : std::string();
    if ((appID == name || className == name || title == name) && node.value("visible", false))
      return node;
  }
  // Floating windows hang under their own key. The configuration written below makes the ostrel-
  // windows float, so a search of nodes alone would miss them.
  for (const char* key : {"nodes", "floating_nodes"}) {
    if (!node.contains(key)) continue;
    for (const auto& child : node[key]) {
      if (auto found = findWindow(child, name)) return found;
    }
  }
  return std::nullopt;
}

}  // namespace

HeadlessSway::HeadlessSway() : HeadlessSway(Options{}) {}

HeadlessSway::HeadlessSway(Options options) {
  // On failure runtime_ is still empty, which tells the destructor that there is no folder to
  // remove.
  if (!sessionUser(user_, problem_)) return;
  char pattern[] = "/tmp/ostrel-sway-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) {
    problem_ = "cannot make a runtime folder";
    return;
  }
  runtime_ = pattern;
  std::filesystem::create_directories(home());
  for (const auto& path : {runtime_, home()}) {
    // mkdtemp makes the folder for its caller alone. When that is root, the session's user could
    // not enter it, let alone create sockets and logs there, until it is handed over.
    if (::chown(path.c_str(), user_.uid, user_.gid) != 0)
      problem_ = "cannot hand the runtime folder over";
  }
  if (!problem_.empty()) return;
  std::filesystem::permissions(runtime_, std::filesystem::perms::owner_all);

  {
    // The block ends the stream's life, which writes the file out before sway is started to read
    // it.
    std::ofstream config(runtime_ / "sway.config");
    config << "output HEADLESS-1 resolution " << options.width << "x" << options.height << " scale "
           << options.scale << "\n"
           << "default_border none\n"
           << "default_floating_border none\n"
           << "focus_on_window_activation focus\n"
           << "for_window [app_id=\"^ostrel-\"] floating enable\n"
           << "for_window [class=\"(?i)^ostrel-\"] floating enable\n"
           << "xwayland enable\n";
  }
  const std::string base = "XDG_RUNTIME_DIR=" + runtime_.string();
  // sway sees only these variables and a search path, so a DISPLAY or WAYLAND_DISPLAY of the
  // tests' own desktop does not reach it.
  sway_ =
      spawnAsUser({"sway", "-c", (runtime_ / "sway.config").string()},
                  {base, "HOME=" + home().string(), "WLR_BACKENDS=headless",
                   "WLR_LIBINPUT_NO_DEVICES=1", "WLR_RENDERER=pixman", "XDG_CURRENT_DESKTOP=sway"},
                  "sway.log");
  // sway picks both socket names itself, so they are read from the folder: wayland-1 is taken as
  // the display, while wayland-1.lock is passed over. The folder is new, so a match cannot stem
  // from an earlier session.
  const bool swayUp = waitFor(
      [&] {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(runtime_, error)) {
          const std::string name = entry.path().filename().string();
          if (name.starts_with("sway-ipc.")) swaySocket_ = entry.path().string();
          if (name.starts_with("wayland-") && !name.ends_with(".lock")) waylandDisplay_ = name;
        }
        return !swaySocket_.empty() && !waylandDisplay_.empty();
      },
      std::chrono::seconds(20));
  if (!swayUp) {
    problem_ = "sway did not start (see " + (runtime_ / "sway.log").string() + ")";
    return;
  }
  // Without the portal bus_ and pipewire_ stay -1, which stopProcess() ignores, and the bus
  // address in clientEnvironment() leads to no socket.
  if (!options.portal) return;
  // Services the bus starts on demand inherit the bus's environment: the portal's backend
  // and grim find the compositor through it.
  const std::vector<std::string> sessionVariables{base,
                                                  "HOME=" + home().string(),
                                                  "WAYLAND_DISPLAY=" + waylandDisplay_,
                                                  "SWAYSOCK=" + swaySocket_,
                                                  "XDG_CURRENT_DESKTOP=sway",
                                                  "XDG_SESSION_TYPE=wayland"};
  bus_ = spawnAsUser({"dbus-daemon", "--session", "--nofork",
                      "--address=unix:path=" + (runtime_ / "bus").string()},
                     sessionVariables, "bus.log");
  pipewire_ = spawnAsUser({"pipewire"}, sessionVariables, "pipewire.log");
  // The daemon creates its socket some time after the fork; a client that connected before then
  // would fail.
  if (!waitFor([&] { return std::filesystem::exists(runtime_ / "bus"); }, std::chrono::seconds(10)))
    problem_ = "the session bus did not start";
}

HeadlessSway::~HeadlessSway() {
  // The programs are stopped before the folder goes, because their sockets and logs lie in it.
  stopProcess(pipewire_);
  stopProcess(bus_);
  stopProcess(sway_);
  std::error_code ignored;
  if (!runtime_.empty()) std::filesystem::remove_all(runtime_, ignored);
}

std::vector<std::string> HeadlessSway::clientEnvironment() const {
  std::vector<std::string> environment{
      "XDG_RUNTIME_DIR=" + runtime_.string(),
      "HOME=" + home().string(),
      "PATH=" + std::string(searchPath),
      "DBUS_SESSION_BUS_ADDRESS=unix:path=" + (runtime_ / "bus").string(),
      "WAYLAND_DISPLAY=" + waylandDisplay_,
      "SWAYSOCK=" + swaySocket_,
      "XDG_CURRENT_DESKTOP=sway",
      "XDG_SESSION_TYPE=wayland",
      "LANG=C.UTF-8"};
  // Programs of the session start from an emptied environment, so this setting of the test run
  // reaches them only when it is copied here.
  if (const char* workers = std::getenv("OSTREL_OCR_WORKERS"))
    environment.push_back(std::string("OSTREL_OCR_WORKERS=") + workers);
  return environment;
}

pid_t HeadlessSway::spawnAsUser(const std::vector<std::string>& arguments,
                                const std::vector<std::string>& environment,
                                const std::string& logName) {
  return ostrel::testing::spawnAsUser(user_, arguments, environment, runtime_ / logName);
}

bool HeadlessSway::command(const std::string& command) {
  auto reply = runCommand({"/usr/bin/swaymsg", "-s", swaySocket_, "-r", command});
  // With exceptions turned off, output that is not JSON becomes a discarded value, which is no
  // array and so counts as a refusal.
  auto json = nlohmann::json::parse(reply.output, nullptr, false);
  if (!json.is_array() || json.empty()) return false;
  // sway sends one result for each command in the string, so "a; b" succeeds only when both do.
  for (const auto& result : json) {
    if (!result.value("success", false)) return false;
  }
  return true;
}

nlohmann::json HeadlessSway::tree() {
  auto reply = runCommand({"/usr/bin/swaymsg", "-s", swaySocket_, "-r", "-t", "get_tree"});
  return nlohmann::json::parse(reply.output, nullptr, false);
}

// Builds a single line such as exec env 'QT_QPA_PLATFORM=xcb' 'program' '--width' '760', where the
// quotes keep an argument with spaces in one word. True means that sway took the line, not that
// the program runs; waitForWindow() shows that.
bool HeadlessSway::launch(const std::vector<std::string>& arguments,
                          const std::vector<std::string>& environment) {
  std::string line = "exec env";
  for (const auto& variable : environment) line += " " + shellQuoted(variable);
  for (const auto& argument : arguments) line += " " + shellQuoted(argument);
  return command(line);
}

// Fetches a fresh tree for each try. After a timeout the last search has left `found` empty, so
// the caller gets nothing.
std::optional<nlohmann::json> HeadlessSway::waitForWindow(const std::string& name,
                                                          std::chrono::milliseconds limit) {
  std::optional<nlohmann::json> found;
  waitFor(
      [&] {
        found = findWindow(tree(), name);
        return found.has_value();
      },
      limit);
  return found;
}

std::optional<nlohmann::json> HeadlessSway::showKnownLines(const std::string& textWindow,
                                                           const std::string& name,
                                                           const std::string& platform,
                                                           std::chrono::milliseconds settle) {
  std::vector<std::string> arguments{textWindow, "--app-id", name, "--width",
                                     "760",      "--height", "300"};
  for (std::string& argument : knownLineArguments()) arguments.push_back(std::move(argument));
  if (!launch(arguments, {"QT_QPA_PLATFORM=" + platform})) return std::nullopt;
  auto node = waitForWindow(name);
  // Addresses the window by its container id, as in [con_id=7] focus, so another window with the
  // same name is left alone.
  if (!node || !command("[con_id=" + std::to_string(node->value("id", 0)) + "] focus")) {
    return std::nullopt;
  }
  // sway's answer does not wait for the client to draw, hence the pause. The node returned was
  // read before the focus command; call tree() for the state after it.
  std::this_thread::sleep_for(settle);
  return node;
}

std::string HeadlessSway::userCopy(const std::filesystem::path& program) {
  return ostrel::testing::userCopy(user_, program, runtime_);
}

CommandOutcome HeadlessSway::runAsUser(const std::vector<std::string>& arguments,
                                       const std::vector<std::string>& environment,
                                       std::chrono::milliseconds timeout) {
  std::vector<std::string> variables = clientEnvironment();
  // env applies its assignments in order, so a variable from the caller overrides the session's
  // value of the same name.
  variables.insert(variables.end(), environment.begin(), environment.end());
  return ostrel::testing::runAsUser(user_, arguments, variables, timeout);
}

// Goes over the session bus, so it needs a session started with the portal option. The first true
// lets the store create the screenshot table when there is none yet.
bool HeadlessSway::allowScreenshots(bool allowed) {
  auto outcome = runAsUser(
      {"gdbus", "call", "--session", "--dest", "org.freedesktop.impl.portal.PermissionStore",
       "--object-path", "/org/freedesktop/impl/portal/PermissionStore", "--method",
       "org.freedesktop.impl.portal.PermissionStore.SetPermission", "screenshot", "true",
       "screenshot", "", allowed ? "['yes']" : "['no']"},
      {}, std::chrono::seconds(20));
  return outcome.exitStatus == 0;
}

// Properties.Set takes a variant, hence <true>: the GVariant text form of a boolean wrapped in
// one.
bool HeadlessSway::enableAccessibility() {
  auto outcome = runAsUser(
      {"gdbus", "call", "--session", "--dest", "org.a11y.Bus", "--object-path", "/org/a11y/bus",
       "--method", "org.freedesktop.DBus.Properties.Set", "org.a11y.Status", "IsEnabled", "<true>"},
      {}, std::chrono::seconds(20));
  return outcome.exitStatus == 0;
}

}  // namespace ostrel::testing
