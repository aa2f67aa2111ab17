/*
 * Starts the program in a new session through ostrel::spawnProcess and turns a failure's errno
 * value into text; a new session does not change parentage, so a caller that keeps running must
 * still reap the returned process ID.
 */
#include "DetachedLaunch.h"

#include <cstring>

#include "ostrel/ChildProcess.h"

std::expected<pid_t, std::string> launchDetached(const std::string& executable,
                                                 const std::vector<std::string>& arguments,
                                                 bool searchPath) {
  auto pid = ostrel::spawnProcess(ostrel::SpawnOptions{.executable = executable,
                                                       .arguments = arguments,
                                                       .searchPath = searchPath,
                                                       .newSession = true});
  if (!pid) return std::unexpected(std::string(std::strerror(pid.error())));
  return *pid;
}
