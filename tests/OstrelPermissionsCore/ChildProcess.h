#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ostrel::testing {

using namespace std::chrono_literals;

struct FinishedProcess {
  int exitStatus = -1;  // -1 when it ended by a signal
  std::string standardOutput;
  std::string standardError;
};

// Runs a program to its end with both output streams captured; none when it cannot be started
// or outlives `timeout` (it is then killed).
std::optional<FinishedProcess> runProcess(const std::filesystem::path& executable,
                                          const std::vector<std::string>& arguments,
                                          std::chrono::milliseconds timeout = 30s);
// The same with the child's first argument set to `argument0` instead of the executable path,
// as a shell does for a program it found through PATH.
std::optional<FinishedProcess> runProcessNamed(const std::filesystem::path& executable,
                                               const std::string& argument0,
                                               const std::vector<std::string>& arguments,
                                               std::chrono::milliseconds timeout = 30s);

// A started program whose standard output is read line by line. Killed (SIGKILL) and reaped
// when the object goes, unless it was already.
class RunningProcess {
 public:
  RunningProcess(const std::filesystem::path& executable,
                 const std::vector<std::string>& arguments);
  ~RunningProcess();
  RunningProcess(const RunningProcess&) = delete;
  RunningProcess& operator=(const RunningProcess&) = delete;

  pid_t pid() const { return pid_; }
  // The next line without its line feed; none at end of output or after `timeout`.
  std::optional<std::string> readLine(std::chrono::milliseconds timeout = 20s);
  void killAndReap();

 private:
  pid_t pid_ = -1;
  int output_ = -1;
  std::string buffered_;
};

}  // namespace ostrel::testing
