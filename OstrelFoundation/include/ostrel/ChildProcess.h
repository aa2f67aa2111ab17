#pragma once

#include <sys/types.h>

#include <chrono>
#include <expected>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "ostrel/UniqueFd.h"

// Starting child processes, one way for every program and test of the project.
namespace ostrel {

// Where one of the child's standard streams goes: the null device, this process's own
// stream, or a descriptor of ours (such as a pipe's write end).
struct ChildStream {
  enum class Kind { nullDevice, inherit, descriptor };
  Kind kind = Kind::nullDevice;
  int fd = -1;

  static ChildStream null() { return {}; }
  static ChildStream inherit() { return {Kind::inherit, -1}; }
  static ChildStream to(int fd) { return {Kind::descriptor, fd}; }
};

struct SpawnOptions {
  std::string executable;                // a path, or a bare name looked up when searchPath
  std::vector<std::string> arguments;    // after argument 0
  std::optional<std::string> argument0;  // the executable when unset
  bool searchPath = false;
  bool newSession = false;  // for a program that outlives us
  ChildStream standardInput;
  ChildStream standardOutput;
  ChildStream standardError;
  // Become descriptors 3, 4, ... in the child, in order (none may be numbered 3 + an earlier
  // index); nothing else beyond the three streams stays open.
  std::vector<int> passedDescriptors;
  // Set in the child over what it inherits from this process.
  std::vector<std::pair<std::string, std::string>> environment;
};

// Starts a child with the usual signal dispositions (this process may ignore SIGPIPE and
// SIGHUP) and nothing blocked. The process ID, or the errno that kept it from starting.
std::expected<pid_t, int> spawnProcess(const SpawnOptions& options);

// The exit status once `pid` has ended within `timeout` (128 + the signal that ended it), or
// nothing while it still runs. Reaps the child when it has ended.
std::optional<int> waitForExit(pid_t pid, std::chrono::milliseconds timeout);
// Sends SIGKILL and reaps.
void killAndReap(pid_t pid);

struct FinishedProcess {
  int exitStatus = -1;  // 128 + the signal when one ended it
  std::string standardOutput;
  std::string standardError;  // empty unless asked for
};

// Runs a child to its end with its standard output (and, when `captureStandardError`, its
// standard error) collected; the options' own choices for those streams are replaced.
// Nothing when it cannot start, or has not ended within `timeLimit` or before `stop` is
// requested (it is then killed and reaped). Blocks the calling thread.
std::optional<FinishedProcess> runToEnd(SpawnOptions options, std::chrono::milliseconds timeLimit,
                                        bool captureStandardError = false,
                                        std::stop_token stop = {});

// A started child that is killed (SIGKILL) and reaped when the object goes, unless it has
// ended before. Optionally with its standard output on a pipe to read.
class ChildProcess {
 public:
  explicit ChildProcess(SpawnOptions options, bool readStandardOutput = false);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return pid_ > 0 || status_.has_value(); }
  pid_t pid() const { return pid_; }
  // The exit status once it has ended within `timeout`.
  std::optional<int> waitForExit(std::chrono::milliseconds timeout);
  bool running() { return pid_ > 0 && !waitForExit(std::chrono::milliseconds(0)); }
  // Kills it (SIGKILL) and reaps it now.
  void killAndReap();
  // Sends `signal`, then waits up to `grace` before killing it outright; reaps it.
  void stop(int signal, std::chrono::milliseconds grace);
  // The next line of its standard output without the line feed; nothing at the end of the
  // output or after `timeout`.
  std::optional<std::string> readLine(std::chrono::milliseconds timeout);

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
  UniqueFd output_;
  std::string buffered_;
};

}  // namespace ostrel
