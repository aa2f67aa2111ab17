#include "XvfbServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

extern char** environ;

namespace ostrel::testing {

namespace {

pid_t spawn(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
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
  if (::pipe(pipeFds) != 0) return;
  std::string geometry = std::to_string(options.width) + "x" + std::to_string(options.height) +
                         "x" + std::to_string(options.depth);
  std::vector<std::string> arguments{"Xvfb",       "-displayfd", std::to_string(pipeFds[1]),
                                     "-screen",    "0",          geometry,
                                     "-nolisten",  "tcp",        "-noreset",
                                     "+extension", "Composite"};
  std::vector<char*> argv;
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  if (posix_spawnp(&serverPid_, "Xvfb", &actions, nullptr, argv.data(), environ) != 0)
    serverPid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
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

void XvfbServer::exportDisplay() const {
  ::setenv("DISPLAY", display_.c_str(), 1);
}

}  // namespace ostrel::testing
