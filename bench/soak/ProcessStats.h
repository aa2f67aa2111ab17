#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

// What one process holds, read from /proc.
struct ProcessStats {
  std::int64_t rssKB = 0;
  std::int64_t threads = 0;
  std::int64_t descriptors = 0;
};

ProcessStats processStats(pid_t pid);
std::string describe(const ProcessStats& stats);
