/*
 * Starts child programs with posix_spawn, reads their output through pipes and reaps them.
 * spawnProcess does the starting for both users of this code: runToEnd, which covers a whole run
 * under one deadline, and ChildProcess, which keeps the pid and the pipe's read end between calls.
 * In ChildProcess a positive pid_ means a child is still to be reaped; afterwards status_ holds
 * the answer.
 */
#include "ostrel/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace ostrel {

namespace {

using Clock = std::chrono::steady_clock;
// How often a wait that may be stopped looks at its stop request.
constexpr int stopCheckIntervalMs = 50;

// Gives poll a timeout from 0 to 60000 ms. A past deadline gives 0 and not a negative number,
// which poll would take as a wait without limit; one five minutes off gives 60000, which keeps the
// narrowing to int in range.
int millisecondsUntil(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return static_cast<int>(std::clamp<long long>(left.count(), 0, 60'000));
}

// Folds a wait status into one number the way shells do: exit code 3 gives 3, death by SIGKILL (9)
// gives 128 + 9 = 137, anything else -1.
int statusOf(int raw) {
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : WIFSIGNALED(raw) ? 128 + WTERMSIG(raw) : -1;
}

// Owns the spawn attributes and file actions of one start.
class SpawnSetup {
 public:
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions_);
    posix_spawnattr_init(&attributes_);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attributes_);
  }
  // A copy would destroy the same spawn objects twice.
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  // Zero, or the error number of the first step that failed.
  int prepare(const SpawnOptions& options) {
    // Ignored signals stay ignored across exec, so these two are put back to their default action
    // in case this process ignores them.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGHUP);
    sigset_t noneBlocked;
    sigemptyset(&noneBlocked);
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    if (options.newSession) flags |= POSIX_SPAWN_SETSID;
    int problem = posix_spawnattr_setsigdefault(&attributes_, &defaults);
    if (!problem) problem = posix_spawnattr_setsigmask(&attributes_, &noneBlocked);
    if (!problem) problem = posix_spawnattr_setflags(&attributes_, flags);
    // The child performs file actions in the order they are added here, so the standard streams
    // are in place before the passed descriptors are moved.
    if (!problem) problem = stream(0, options.standardInput, O_RDONLY);
    if (!problem) problem = stream(1, options.standardOutput, O_WRONLY);
    if (!problem) problem = stream(2, options.standardError, O_WRONLY);
    // A descriptor already at its place loses close-on-exec through the dup2 as well.
    for (std::size_t i = 0; !problem && i < options.passedDescriptors.size(); ++i) {
      problem = posix_spawn_file_actions_adddup2(&actions_, options.passedDescriptors[i],
                                                 3 + static_cast<int>(i));
    }
    if (!problem) {
      // With two passed descriptors this closes everything from 5 up. It has to come last, because
      // the sources of the dup2 actions may be numbered that high themselves.
      problem = posix_spawn_file_actions_addclosefrom_np(
          &actions_, 3 + static_cast<int>(options.passedDescriptors.size()));
    }
    return problem;
  }

  const posix_spawn_file_actions_t* actions() const { return &actions_; }
  const posix_spawnattr_t* attributes() const { return &attributes_; }

 private:
  // Adds the file action for one standard stream. An inherited stream needs none, as the closing
  // above starts at 3 and leaves it alone.
  int stream(int number, const ChildStream& target, int mode) {
    switch (target.kind) {
      case ChildStream::Kind::nullDevice:
        return posix_spawn_file_actions_addopen(&actions_, number, "/dev/null", mode, 0);
      case ChildStream::Kind::inherit: return 0;
      case ChildStream::Kind::descriptor:
        // The copy made by dup2 has no close-on-exec flag, so a pipe end opened with O_CLOEXEC
        // still reaches the child under this number.
        return posix_spawn_file_actions_adddup2(&actions_, target.fd, number);
    }
    return EINVAL;
  }

  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
};

std::vector<std::string> environmentFor(const SpawnOptions& options) {
  std::vector<std::string> variables;
  for (char** entry = environ; *entry; ++entry) {
    const std::string_view text(*entry);
    const bool replaced = std::ranges::any_of(options.environment, [&](const auto& variable) {
      // The '=' must follow the name directly, or setting PATH would also drop PATH_INFO=x. The
      // size test comes first to keep that index in range.
      return text.size() > variable.first.size() && text.starts_with(variable.first) &&
             text[variable.first.size()] == '=';
    });
    if (!replaced) variables.emplace_back(text);
  }
  for (const auto& [name, value] : options.environment) variables.push_back(name + "=" + value);
  return variables;
}

}  // namespace

// Returns the child's pid, or an error number from either the preparation or the spawn call. The
// caller has to reap the child.
std::expected<pid_t, int> spawnProcess(const SpawnOptions& options) {
  SpawnSetup setup;
  if (const int problem = setup.prepare(options)) return std::unexpected(problem);

  const std::string& argument0 = options.argument0 ? *options.argument0 : options.executable;
  // These pointers lead into options, and those in envp into variables, so both must stay
  // unchanged until the spawn call returns. The two extra places are for the program name and the
  // closing null.
  std::vector<char*> argv;
  argv.reserve(options.arguments.size() + 2);
  argv.push_back(const_cast<char*>(argument0.c_str()));
  for (const std::string& argument : options.arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);

  std::vector<std::string> variables;
  std::vector<char*> envp;
  char** environment = environ;
  if (!options.environment.empty()) {
    variables = environmentFor(options);
    // Pointers are taken only now that variables is complete, since a growing vector moves its
    // strings.
    for (std::string& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);
    environment = envp.data();
  }

  pid_t pid = -1;
  const int problem = options.searchPath
                          ? ::posix_spawnp(&pid, options.executable.c_str(), setup.actions(),
                                           setup.attributes(), argv.data(), environment)
                          : ::posix_spawn(&pid, options.executable.c_str(), setup.actions(),
                                          setup.attributes(), argv.data(), environment);
  if (problem) return std::unexpected(problem);
  return pid;
}

// Asks every 5 ms whether the child has ended. An empty result means it still runs and is not
// reaped; a number means the pid must not be used again. The deadline is tested after waitpid, so
// even a timeout of zero checks once.
std::optional<int> waitForExit(pid_t pid, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    int raw = 0;
    const pid_t done = ::waitpid(pid, &raw, WNOHANG);
    if (done == pid) return statusOf(raw);
    if (done < 0 && errno != EINTR) return -1;  // not our child, or already reaped
    if (Clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void killAndReap(pid_t pid) {
  // kill would take 0 as this process's own group and -1 as every process it may signal.
  if (pid <= 0) return;
  ::kill(pid, SIGKILL);
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

// Returns nothing when a pipe or the start fails, on a stop request and on timeout, and a child
// already started is killed and reaped first. A non-zero exit status is still a result.
std::optional<FinishedProcess> runToEnd(SpawnOptions options, std::chrono::milliseconds timeLimit,
                                        bool captureStandardError, std::stop_token stop) {
  const auto deadline = Clock::now() + timeLimit;
  std::array<UniqueFd, 2> readEnds;
  std::array<UniqueFd, 2> writeEnds;
  const int streams = captureStandardError ? 2 : 1;
  for (int i = 0; i < streams; ++i) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return std::nullopt;
    readEnds[i].reset(ends[0]);
    writeEnds[i].reset(ends[1]);
  }
  options.standardOutput = ChildStream::to(writeEnds[0].get());
  if (captureStandardError) options.standardError = ChildStream::to(writeEnds[1].get());
  const auto pid = spawnProcess(options);
  // Must happen before reading: while this process holds a write end, read never reports the end
  // of the output.
  for (UniqueFd& end : writeEnds) end.reset();
  if (!pid) return std::nullopt;

  FinishedProcess finished;
  std::array<std::string*, 2> sinks{&finished.standardOutput, &finished.standardError};
  std::array<pollfd, 2> polled{};
  for (int i = 0; i < 2; ++i) polled[i] = pollfd{readEnds[i].get(), POLLIN, 0};
  int open = streams;
  while (open > 0) {
    // A stop request is noticed within a slice of the wait.
    int wait = millisecondsUntil(deadline);
    if (stop.stop_possible()) wait = std::min(wait, stopCheckIntervalMs);
    const int ready = ::poll(polled.data(), polled.size(), wait);
    if (ready < 0 && errno == EINTR) continue;
    // Tested before the data is read, so a stop request wins over output that is ready at the same
    // moment.
    if (stop.stop_requested()) {
      killAndReap(*pid);
      return std::nullopt;
    }
    if (ready <= 0) {
      // Zero before the deadline only means that a slice of the wait ran out.
      if (ready == 0 && Clock::now() < deadline) continue;
      killAndReap(*pid);
      return std::nullopt;
    }
    for (int i = 0; i < 2; ++i) {
      // Any event leads to a read, not just POLLIN: a closed pipe may report POLLHUP alone, and
      // read then returns the 0 that ends the stream.
      if (polled[i].fd < 0 || polled[i].revents == 0) continue;
      std::array<char, 4096> chunk;
      const ssize_t got = ::read(polled[i].fd, chunk.data(), chunk.size());
      if (got < 0 && errno == EINTR) continue;
      if (got > 0) {
        sinks[i]->append(chunk.data(), static_cast<std::size_t>(got));
      } else {
        // poll passes over negative descriptors, so a finished stream drops out while the other is
        // still read.
        polled[i].fd = -1;
        --open;
      }
    }
  }
  // The output has ended; the child gets what is left of the time to exit.
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  // A child may close its output and run on, hence this second wait.
  const auto status = waitForExit(*pid, std::max(left, std::chrono::milliseconds(0)));
  if (!status) {
    killAndReap(*pid);
    return std::nullopt;
  }
  finished.exitStatus = *status;
  return finished;
}

// Does not report a failed pipe or start; pid_ is then simply not set. The local writeEnd closes
// on return, so readLine can see the end of the output.
ChildProcess::ChildProcess(SpawnOptions options, bool readStandardOutput) {
  UniqueFd writeEnd;
  if (readStandardOutput) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return;
    output_.reset(ends[0]);
    writeEnd.reset(ends[1]);
    options.standardOutput = ChildStream::to(writeEnd.get());
  }
  if (const auto pid = spawnProcess(options)) pid_ = *pid;
}

ChildProcess::~ChildProcess() {
  killAndReap();
}

void ChildProcess::killAndReap() {
  // Makes repeated calls harmless, also from the destructor. Once reaped, the pid may belong to
  // another process.
  if (pid_ <= 0) return;
  ostrel::killAndReap(pid_);
  pid_ = -1;
  status_ = 128 + SIGKILL;
}

// Once the child is gone this repeats the stored status. After a timeout pid_ stays set, so the
// call can be made again.
std::optional<int> ChildProcess::waitForExit(std::chrono::milliseconds timeout) {
  if (pid_ <= 0) return status_;
  status_ = ostrel::waitForExit(pid_, timeout);
  if (status_) pid_ = -1;
  return status_;
}

void ChildProcess::stop(int signal, std::chrono::milliseconds grace) {
  if (pid_ <= 0) return;
  ::kill(pid_, signal);
  if (!waitForExit(grace)) killAndReap();
}

// Bytes behind the newline wait in buffered_: one read of "a\nb\nc" serves two calls and keeps c
// until its newline arrives.
std::optional<std::string> ChildProcess::readLine(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    // Searched before the pipe is touched, so lines already received are handed out even when the
    // time is up.
    if (const std::size_t end = buffered_.find('\n'); end != std::string::npos) {
      std::string line = buffered_.substr(0, end);
      buffered_.erase(0, end + 1);
      return line;
    }
    if (!output_) return std::nullopt;
    pollfd wait{output_.get(), POLLIN, 0};
    const int ready = ::poll(&wait, 1, millisecondsUntil(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return std::nullopt;
    std::array<char, 512> chunk;
    const ssize_t got = ::read(output_.get(), chunk.data(), chunk.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return std::nullopt;
    buffered_.append(chunk.data(), static_cast<std::size_t>(got));
  }
}

}  // namespace ostrel
