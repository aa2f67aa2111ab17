/*
 * Starts helper programs for tests, either collecting their standard output up to a deadline or
 * leaving them in the background. Both ways share one spawn helper, which gives the child an empty
 * standard input. The caller owns the returned process and must reap it.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace ostrel::testing {

namespace {

pid_t spawn(const std::vector<std::string>& arguments, int outputFd) {
  std::vector<char*> argv;
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  // posix_spawn needs a null-terminated array and does not search PATH, so the first argument must
  // be a path to the program. The pointers borrow from `arguments`, which outlives the call.
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (outputFd >= 0)
    posix_spawn_file_actions_adddup2(&actions, outputFd, 1);
  else
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

}  // namespace

ProcessOutcome runProcess(const std::vector<std::string>& arguments,
                          std::chrono::milliseconds timeout) {
  ProcessOutcome outcome;
  int output[2];
  if (::pipe2(output, O_CLOEXEC) != 0) return outcome;
  // The parent closes its write end straight after this, as read reports the end of the output
  // only once no writer is left.
  pid_t pid = spawn(arguments, output[1]);
  ::close(output[1]);
  if (pid < 0) {
    ::close(output[0]);
    return outcome;
  }
  const auto giveUp = std::chrono::steady_clock::now() + timeout;
  pollfd wait{output[0], POLLIN, 0};
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        giveUp - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    // A timeout or an interrupted poll both go back to the deadline check, and the time left is
    // computed afresh each pass, so steady output cannot extend the limit.
    if (::poll(&wait, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[4096];
    ssize_t got = ::read(output[0], buffer, sizeof buffer);
    if (got <= 0) break;
    outcome.output.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(output[0]);
  int status = 0;
  if (::waitpid(pid, &status, WNOHANG) == 0) {
    // Still running after the pipe closed or the time ran out: give it a moment, then kill.
    for (int i = 0; i < 100 && ::waitpid(pid, &status, WNOHANG) == 0; ++i) ::usleep(20'000);
    if (::kill(pid, 0) == 0 && ::waitpid(pid, &status, WNOHANG) == 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return outcome;
    }
  }
  // A child ended by a signal has no exit code, so exitStatus stays empty.
  if (WIFEXITED(status)) outcome.exitStatus = WEXITSTATUS(status);
  return outcome;
}

BackgroundProcess::BackgroundProcess(const std::vector<std::string>& arguments)
    : pid_(spawn(arguments, -1)) {}

BackgroundProcess::~BackgroundProcess() {
  // A failed spawn leaves -1, and kill with -1 would signal every process this one may signal.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  ::waitpid(pid_, nullptr, 0);
}

}  // namespace ostrel::testing
