/*
 * Wraps ostrel::runToEnd so that a caller gets one stream of a finished child as text; the exit
 * status is dropped, so a child that failed still gives what it wrote, and an empty string means
 * it wrote nothing there.
 */
#include "ChildProcessRun.h"

#include <sys/stat.h>
#include <unistd.h>

#include "ostrel/ChildProcess.h"

namespace ChildProcessRun {

bool isExecutableFile(const std::string& path) {
  if (path.empty()) return false;
  struct stat info {};
  // A folder can also pass the X_OK check below, since for folders that bit means they may be
  // searched, so the file type is checked first. stat follows symbolic links, so a link to a
  // program counts.
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  return ::access(path.c_str(), X_OK) == 0;
}

std::optional<std::string> runToEnd(const std::string& executable,
                                    const std::vector<std::string>& arguments,
                                    std::chrono::milliseconds timeLimit, std::stop_token stop) {
  auto finished = ostrel::runToEnd(
      ostrel::SpawnOptions{.executable = executable, .arguments = arguments}, timeLimit,
      /*captureStandardError=*/false, std::move(stop));
  if (!finished) return std::nullopt;
  return std::move(finished->standardOutput);
}

std::optional<std::string> runToEndForErrors(const std::string& executable,
                                             const std::vector<std::string>& arguments,
                                             std::chrono::milliseconds timeLimit,
                                             std::stop_token stop) {
  auto finished = ostrel::runToEnd(
      ostrel::SpawnOptions{.executable = executable, .arguments = arguments}, timeLimit,
      /*captureStandardError=*/true, std::move(stop));
  if (!finished) return std::nullopt;
  return std::move(finished->standardError);
}

}  // namespace ChildProcessRun
