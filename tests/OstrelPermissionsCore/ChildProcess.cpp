/*
 * Starts child programs for tests with posix_spawn and reads their output through pipes, polling
 * against a steady-clock deadline. The one-shot functions gather both streams until they close and
 * then reap the child for its exit status; the object form leaves the child running and serves its
 * output line by line from a buffer. The parent closes its own write ends right after the spawn,
 * because a pipe reports end of output only once no write end is open.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>

extern char** environ;

namespace ostrel::testing {

namespace {

using Clock = std::chrono::steady_clock;

// The result points into `argument0` and `arguments`, so both must outlive the spawn call. The
// closing null pointer ends the list for the child.
std::vector<char*> argumentVector(const std::string& argument0,
                                  const std::vector<std::string>& arguments) {
  std::vector<char*> argv{const_cast<char*>(argument0.c_str())};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  return argv;
}

// Stops at 0 because poll() takes a negative timeout as "wait forever". With 0.4 ms left the
// result is 0, and poll() only checks without waiting.
int remainingMilliseconds(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// SIGKILL cannot be caught, so the wait is sure to end; waiting also removes the zombie entry.
void killAndWait(pid_t pid) {
  ::kill(pid, SIGKILL);
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

std::optional<FinishedProcess> runProcess(const std::filesystem::path& executable,
                                          const std::vector<std::string>& arguments,
                                          std::chrono::milliseconds timeout) {
  return runProcessNamed(executable, executable.string(), arguments, timeout);
}

std::optional<FinishedProcess> runProcessNamed(const std::filesystem::path& executable,
                                               const std::string& argument0,
                                               const std::vector<std::string>& arguments,
                                               std::chrono::milliseconds timeout) {
  int out[2];
  int err[2];
  // Close-on-exec keeps the pipe ends themselves out of the child. The copies that dup2 makes at
  // descriptors 1 and 2 do not inherit the flag and stay open there.
  if (::pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
  if (::pipe2(err, O_CLOEXEC) != 0) {
    ::close(out[0]);
    ::close(out[1]);
    return std::nullopt;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  std::vector<char*> argv = argumentVector(argument0, arguments);
  pid_t pid = -1;
  const int spawned =
      posix_spawn(&pid, executable.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ::close(err[1]);
  if (spawned != 0) {
    ::close(out[0]);
    ::close(err[0]);
    return std::nullopt;
  }

  FinishedProcess finished;
  // Both pipes are polled together: draining one to its end first could leave the child blocked on
  // the other once that pipe is full.
  std::array<pollfd, 2> streams{pollfd{out[0], POLLIN, 0}, pollfd{err[0], POLLIN, 0}};
  std::array<std::string*, 2> sinks{&finished.standardOutput, &finished.standardError};
  const auto deadline = Clock::now() + timeout;
  int open = 2;
  bool timedOut = false;
  while (open > 0) {
    const int ready = ::poll(streams.data(), streams.size(), remainingMilliseconds(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      timedOut = true;
      break;
    }
    for (std::size_t i = 0; i < streams.size(); ++i) {
      if (streams[i].fd < 0 || streams[i].revents == 0) continue;
      char chunk[4096];
      const ssize_t got = ::read(streams[i].fd, chunk, sizeof chunk);
      if (got > 0) {
        sinks[i]->append(chunk, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        ::close(streams[i].fd);
        // poll() skips entries with a negative descriptor, so a finished stream no longer wakes
        // the loop.
        streams[i].fd = -1;
        --open;
      }
    }
  }
  for (pollfd& stream : streams) {
    if (stream.fd >= 0) ::close(stream.fd);
  }
  if (timedOut) {
    killAndWait(pid);
    return std::nullopt;
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  finished.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return finished;
}

RunningProcess::RunningProcess(const std::filesystem::path& executable,
                               const std::vector<std::string>& arguments) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  const std::string argument0 = executable.string();
  std::vector<char*> argv = argumentVector(argument0, arguments);
  if (posix_spawn(&pid_, executable.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
    pid_ = -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  // Kept even after a failed spawn: with no writer left, readLine() meets end of output at once
  // and returns none.
  output_ = out[0];
}

RunningProcess::~RunningProcess() {
  killAndReap();
  if (output_ >= 0) ::close(output_);
}

void RunningProcess::killAndReap() {
  // The guard matters because kill() with pid -1 would signal every process this one may signal.
  // It also makes a second call harmless.
  if (pid_ <= 0) return;
  killAndWait(pid_);
  pid_ = -1;
}

std::optional<std::string> RunningProcess::readLine(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (true) {
    // Buffered text is served before any polling. If one read brings "a\nb\nc", two calls return
    // "a" and "b", and "c" waits for its line feed.
    if (const std::size_t end = buffered_.find('\n'); end != std::string::npos) {
      std::string line = buffered_.substr(0, end);
      buffered_.erase(0, end + 1);
      return line;
    }
    if (output_ < 0) return std::nullopt;
    pollfd wait{output_, POLLIN, 0};
    const int ready = ::poll(&wait, 1, remainingMilliseconds(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return std::nullopt;
    char chunk[512];
    const ssize_t got = ::read(output_, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return std::nullopt;
    buffered_.append(chunk, static_cast<std::size_t>(got));
  }
}

}  // namespace ostrel::testing
