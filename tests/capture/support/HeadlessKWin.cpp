/*
 * Runs a private desktop for tests: a D-Bus session bus and a virtual KWin, both started as the
 * session user inside a temporary runtime folder. The constructor works in strict order and
 * records the first step that stops it in problem_. Once it is up, clients are launched or run to
 * their end with an environment pointing at this bus and this compositor, and evaluate() asks KWin
 * itself through its scripting interface. The destructor stops the processes and then removes the
 * folder.
 */
#include "HeadlessKWin.h"

#include <unistd.h>

#include <fstream>
#include <thread>

namespace ostrel::testing {

namespace {

// The same name is given to KWin as its socket, awaited as a file in the runtime folder and handed
// to clients as WAYLAND_DISPLAY, so the three must agree.
constexpr const char* displayName = "wayland-kwin";

// The file is checked before the clock, so one that already exists succeeds even with a limit of
// zero.
bool waitForFile(const std::filesystem::path& path, std::chrono::milliseconds limit) {
  const auto giveUp = std::chrono::steady_clock::now() + limit;
  while (!std::filesystem::exists(path)) {
    if (std::chrono::steady_clock::now() >= giveUp) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace

HeadlessKWin::HeadlessKWin() {
  if (!sessionUser(user_, problem_)) return;
  // mkdtemp writes the final name over the X characters, so this has to be a writable array and
  // not a pointer to a literal.
  char pattern[] = "/tmp/ostrel-kwin-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) {
    problem_ = "cannot make a runtime folder";
    return;
  }
  runtime_ = pattern;
  std::error_code error;
  std::filesystem::create_directories(home());
  std::filesystem::create_directories(runtime_ / "kwin");
  // The error code overload makes a failed copy end in problem_ instead of an exception.
  std::filesystem::copy_file("/usr/bin/kwin_wayland", runtime_ / "kwin" / "kwin_wayland", error);
  if (error) {
    problem_ = "kwin_wayland is not installed";
    return;
  }
  // The bus and KWin run as user_ and have to create their sockets in here, so the folders and the
  // copied program must belong to that user.
  for (const auto& path :
       {runtime_, home(), runtime_ / "kwin", runtime_ / "kwin" / "kwin_wayland"}) {
    if (::chown(path.c_str(), user_.uid, user_.gid) != 0) problem_ = "cannot hand the runtime over";
  }
  if (!problem_.empty()) return;
  // A runtime directory is expected to be accessible to its owner alone.
  std::filesystem::permissions(runtime_, std::filesystem::perms::owner_all);

  const std::vector<std::string> environment{"XDG_RUNTIME_DIR=" + runtime_.string(),
                                             "HOME=" + home().string(), "XDG_CURRENT_DESKTOP=KDE",
                                             "XDG_SESSION_TYPE=wayland"};
  // Without --nofork the daemon could move to another process, and bus_ would no longer name the
  // one to stop.
  bus_ = spawnAsUser(user_,
                     {"dbus-daemon", "--session", "--nofork",
                      "--address=unix:path=" + (runtime_ / "bus").string()},
                     environment, runtime_ / "bus.log");
  // KWin is given the address of this bus, so the socket must exist before KWin starts.
  if (!waitForFile(runtime_ / "bus", std::chrono::seconds(10))) {
    problem_ = "the session bus did not start";
    return;
  }
  std::vector<std::string> kwinEnvironment = environment;
  kwinEnvironment.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + (runtime_ / "bus").string());
  // Q selects KWin's QPainter compositing, which does not need OpenGL.
  kwinEnvironment.push_back("KWIN_COMPOSE=Q");
  // What a script prints reaches KWin's log only with its category on (evaluate() reads it).
  kwinEnvironment.push_back("QT_LOGGING_RULES=kwin_scripting.debug=true");
  kwin_ = spawnAsUser(user_,
                      {(runtime_ / "kwin" / "kwin_wayland").string(), "--virtual", "--width",
                       "1280", "--height", "800", "--socket", displayName},
                      kwinEnvironment, runtime_ / "kwin.log");
  if (!waitForFile(runtime_ / displayName, std::chrono::seconds(30)))
    problem_ = "kwin_wayland did not start (see " + (runtime_ / "kwin.log").string() + ")";
}

HeadlessKWin::~HeadlessKWin() {
  // Clients go before the compositor they are connected to, and the bus goes last. The folder
  // holds their sockets and logs, so it is removed only after that.
  for (pid_t& client : clients_) stopProcess(client);
  stopProcess(kwin_);
  stopProcess(bus_);
  std::error_code ignored;
  if (!runtime_.empty()) std::filesystem::remove_all(runtime_, ignored);
}

std::vector<std::string> HeadlessKWin::clientEnvironment() const {
  return {"XDG_RUNTIME_DIR=" + runtime_.string(),
          "HOME=" + home().string(),
          "DBUS_SESSION_BUS_ADDRESS=unix:path=" + (runtime_ / "bus").string(),
          "WAYLAND_DISPLAY=" + std::string(displayName),
          "XDG_CURRENT_DESKTOP=KDE",
          "XDG_SESSION_TYPE=wayland",
          "LANG=C.UTF-8"};
}

void HeadlessKWin::launch(const std::vector<std::string>& arguments,
                          const std::vector<std::string>& environment) {
  std::vector<std::string> variables = clientEnvironment();
  variables.insert(variables.end(), environment.begin(), environment.end());
  // The log number is taken before the new entry is added, so the first client writes to
  // client-0.log.
  clients_.push_back(
      spawnAsUser(user_, arguments, variables,
                  runtime_ / ("client-" + std::to_string(clients_.size()) + ".log")));
}

std::string HeadlessKWin::userCopy(const std::filesystem::path& program) {
  // The qualified name is needed to reach the free function, since the plain one would find this
  // member.
  return ostrel::testing::userCopy(user_, program, runtime_);
}

// Has KWin run a one-line script that prints the value as JSON, then looks for that line in KWin's
// log. If the second call evaluates "1 + 1", the log gets "js: ostrel-evaluate-2 2" and "2" is
// returned. The timeout covers only the wait for the log, not the D-Bus calls before it.
std::optional<std::string> HeadlessKWin::evaluate(const std::string& expression,
                                                  std::chrono::milliseconds timeout) {
  const std::string name = "ostrel-evaluate-" + std::to_string(++scripts_);
  const std::filesystem::path script = runtime_ / (name + ".js");
  // The temporary stream closes at the end of this statement, so the script is on disk before KWin
  // is told to load it. JSON.stringify escapes line breaks in strings, which keeps the result on
  // one log line.
  std::ofstream(script) << "print(\"" << name << " \" + JSON.stringify(" << expression << "));\n";
  if (::chown(script.c_str(), user_.uid, user_.gid) != 0) return std::nullopt;
  const auto call = [&](const std::string& member, std::vector<std::string> arguments) {
    std::vector<std::string> command{"dbus-send",     "--session",
                                     "--print-reply", "--dest=org.kde.KWin",
                                     "/Scripting",    "org.kde.kwin.Scripting." + member};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return runAsUser(command).exitStatus == 0;
  };
  if (!call("loadScript", {"string:" + script.string(), "string:" + name}) || !call("start", {}))
    return std::nullopt;
  // KWin logs the printed line as "js: <name> <value>".
  const std::string marker = "js: " + name + " ";
  const auto giveUp = std::chrono::steady_clock::now() + timeout;
  do {
    // The log is reopened and read from the top each time, and at least once even with a timeout
    // of zero.
    std::ifstream log(runtime_ / "kwin.log");
    for (std::string line; std::getline(log, line);) {
      if (line.starts_with(marker)) return line.substr(marker.size());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  } while (std::chrono::steady_clock::now() < giveUp);
  return std::nullopt;
}

CommandOutcome HeadlessKWin::runAsUser(const std::vector<std::string>& arguments,
                                       const std::vector<std::string>& environment,
                                       std::chrono::milliseconds timeout) {
  // These variables carry the private bus address, which is how the dbus-send calls in evaluate()
  // reach this KWin.
  std::vector<std::string> variables = clientEnvironment();
  variables.insert(variables.end(), environment.begin(), environment.end());
  return ostrel::testing::runAsUser(user_, arguments, variables, timeout);
}

}  // namespace ostrel::testing
