#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ProcessStats.h"

namespace soak {

// A program (the helper, or the helper behind a wrapper such as prlimit) started in a private
// home with the development channel, its output discarded; killed when the object goes,
// unless it ended first.
class HelperProcess {
 public:
  HelperProcess(const std::vector<std::string>& command, const std::filesystem::path& home,
                const std::vector<std::string>& environment = {});
  ~HelperProcess();
  HelperProcess(const HelperProcess&) = delete;
  HelperProcess& operator=(const HelperProcess&) = delete;
  pid_t pid() const { return pid_; }
  // Milliseconds until the process ended by itself, or nothing within `limit`.
  std::optional<double> waitForExit(std::chrono::milliseconds limit);

 private:
  pid_t pid_ = -1;
};

// Samples a process every 20 ms and keeps the largest values seen since the last reset.
class Monitor {
 public:
  explicit Monitor(pid_t pid);
  ProcessStats peakSinceReset();
  void reset();

 private:
  void run(std::stop_token stop);
  pid_t pid_;
  std::mutex mutex_;
  ProcessStats peak_;
  std::jthread thread_;
};

// The socket and PID file of the development channel's helper in `home`.
std::filesystem::path helperSocket(const std::filesystem::path& home);
std::filesystem::path helperPidFile(const std::filesystem::path& home);
// Waits for the PID file, then until the warm-up has finished (or 60 s).
void waitUntilReady(const std::filesystem::path& home);

}  // namespace soak
