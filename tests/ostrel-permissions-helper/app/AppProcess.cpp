/*
 * Starts a program for a test and follows it until it ends. The constructor builds the environment
 * and spawns; waitForExit() polls, and running() is built on it. Whichever call first reaps the
 * process stores its status, and from then on the pid is neither waited for nor killed, since the
 * system may reuse the number. A failed spawn leaves the pid at -1, which reads as not running and
 * without a status.
 */
#include "AppProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace ostrel::testing {

AppProcess::AppProcess(const std::string& executable, const std::vector<std::string>& arguments,
                       const std::vector<std::pair<std::string, std::string>>& environment) {
  std::vector<std::string> variables;
  for (char** entry = environ; *entry; ++entry) {
    const std::string_view text(*entry);
    // Drops inherited entries that the caller replaces, so no replaced name appears twice. The
    // added "=" keeps HOME from also matching HOMEPAGE=x.
    const bool replaced = std::ranges::any_of(
        environment, [&](const auto& pair) { return text.starts_with(pair.first + "="); });
    if (!replaced) variables.emplace_back(text);
  }
  for (const auto& [name, value] : environment) variables.push_back(name + "=" + value);
  std::vector<char*> envp;
  // Pointers are taken only once the vector is complete, as its growth could move the strings.
  for (auto& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);

  std::vector<char*> argv{const_cast<char*>(executable.c_str())};
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // Keeps the test's own open files and sockets out of the child.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  if (::posix_spawn(&pid_, executable.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) {
    pid_ = -1;
  }
  posix_spawn_file_actions_destroy(&actions);
}

AppProcess::~AppProcess() {
  if (pid_ > 0 && !status_) {
    ::kill(pid_, SIGKILL);
    // Reaps the killed child so that no zombie remains, retrying when a signal interrupts the
    // wait.
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
}

bool AppProcess::running() {
  return pid_ > 0 && !waitForExit(std::chrono::milliseconds(0));
}

std::optional<int> AppProcess::waitForExit(std::chrono::milliseconds timeout) {
  if (status_ || pid_ <= 0) return status_;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int raw = 0;
    const pid_t done = ::waitpid(pid_, &raw, WNOHANG);
    if (done == pid_) {
      status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
      return status_;
    }
    // Checked after the poll, so a zero timeout still looks once.
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace ostrel::testing
