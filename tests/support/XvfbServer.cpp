#include "XvfbServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "ostrel/ChildProcess.h"

namespace ostrel::testing {

namespace {

// A program of the X test set-up, found through PATH, all its output on the null device.
pid_t spawn(std::vector<std::string> arguments, std::vector<int> passed = {}) {
  ostrel::SpawnOptions options{.executable = arguments.front(), .searchPath = true};
  options.arguments.assign(arguments.begin() + 1, arguments.end());
  options.passedDescriptors = std::move(passed);
  return ostrel::spawnProcess(options).value_or(-1);
}

void stop(pid_t& pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  for (int i = 0; i < 100; ++i) {
    if (::waitpid(pid, nullptr, WNOHANG) == pid) {
      pid = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  pid = -1;
}

}  // namespace

XvfbServer::XvfbServer() : XvfbServer(Options{}) {}

XvfbServer::XvfbServer(Options options) {
  // Xvfb writes the display number it chose to the -displayfd descriptor once it accepts clients.
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return;
  std::string geometry = std::to_string(options.width) + "x" + std::to_string(options.height) +
                         "x" + std::to_string(options.depth);
  // The write end becomes the server's descriptor 3.
  serverPid_ = spawn({"Xvfb", "-displayfd", "3", "-screen", "0", geometry, "-nolisten", "tcp",
                      "-noreset", "+extension", "Composite"},
                     {pipeFds[1]});
  ::close(pipeFds[1]);
  std::string number;
  pollfd wait{pipeFds[0], POLLIN, 0};
  auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (serverPid_ > 0 && std::chrono::steady_clock::now() < giveUp) {
    if (::poll(&wait, 1, 200) <= 0) continue;
    char c;
    ssize_t got = ::read(pipeFds[0], &c, 1);
    if (got <= 0 || c == '\n') break;
    number.push_back(c);
  }
  ::close(pipeFds[0]);
  if (number.empty()) {
    stop(serverPid_);
    return;
  }
  display_ = ":" + number;
  if (options.windowManager) {
    std::string previous = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    ::setenv("DISPLAY", display_.c_str(), 1);
    windowManagerPid_ = spawn({"openbox", "--sm-disable"});
    if (previous.empty())
      ::unsetenv("DISPLAY");
    else
      ::setenv("DISPLAY", previous.c_str(), 1);
    // openbox owns the WM_S0 selection once it manages the screen; give it a moment.
    for (int i = 0; i < 100; ++i) {
      std::string probe =
          "DISPLAY=" + display_ +
          " xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q \"window id\"";
      if (std::system(probe.c_str()) == 0) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
}

XvfbServer::~XvfbServer() {
  stop(windowManagerPid_);
  stop(serverPid_);
}

void XvfbServer::exportDisplay() {
  exported_.set("DISPLAY", display_);
}

}  // namespace ostrel::testing
