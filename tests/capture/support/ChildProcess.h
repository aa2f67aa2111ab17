#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace ostrel::testing {

struct ProcessOutcome {
  std::optional<int> exitStatus;  // nothing when it had to be killed
  std::string output;             // standard output
};

// Runs a program to its end (killed after `timeout`), with this process's environment.
ProcessOutcome runProcess(const std::vector<std::string>& arguments,
                          std::chrono::milliseconds timeout = std::chrono::seconds(60));

// A program left running in the background; killed and reaped on destruction.
class BackgroundProcess {
 public:
  explicit BackgroundProcess(const std::vector<std::string>& arguments);
  ~BackgroundProcess();
  BackgroundProcess(const BackgroundProcess&) = delete;
  BackgroundProcess& operator=(const BackgroundProcess&) = delete;
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

}  // namespace ostrel::testing
