/*
 * Takes a snapshot of one process from its /proc entries and renders it as a line of text.
 */
#include "ProcessStats.h"

#include <filesystem>
#include <fstream>
#include <sstream>

ProcessStats processStats(pid_t pid) {
  ProcessStats stats;
  const std::string base = "/proc/" + std::to_string(pid);
  std::ifstream status(base + "/status");
  for (std::string line; std::getline(status, line);) {
    std::istringstream fields(line);
    std::string key;
    fields >> key;
    if (key == "VmRSS:") fields >> stats.rssKB;
    if (key == "Threads:") fields >> stats.threads;
  }
  // The error code keeps a vanished process or unreadable directory from throwing; counting stops
  // and the descriptors found so far stand, zero if the directory never opened.
  std::error_code error;
  for (auto it = std::filesystem::directory_iterator(base + "/fd", error);
       !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    ++stats.descriptors;
  }
  return stats;
}

std::string describe(const ProcessStats& stats) {
  return "rssMB=" + std::to_string(stats.rssKB / 1024) +
         " threads=" + std::to_string(stats.threads) + " fds=" + std::to_string(stats.descriptors);
}
