/*
 * Rebuilds the process's argument list from /proc/self/cmdline, where a NUL byte ends each
 * argument, and replaces a bare program name with the path of the running executable.
 */
#include "OstrelPermissionsCore/ProcessArguments.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace PermissionsPlatform {

std::vector<std::string> processArguments() {
  std::ifstream file("/proc/self/cmdline", std::ios::binary);
  const std::string raw{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  std::vector<std::string> arguments;
  std::size_t start = 0;
  while (start < raw.size()) {
    // Empty arguments are kept: "a\0\0b\0" gives "a", "" and "b", and the last NUL adds no fourth
    // entry.
    const std::size_t end = raw.find('\0', start);
    arguments.push_back(raw.substr(start, end == std::string::npos ? end : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  // A name without a slash would resolve against the working directory. If the link cannot be
  // read, the name stays as it was.
  if (!arguments.empty() && !arguments.front().contains('/')) {
    std::error_code error;
    const std::filesystem::path running = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) arguments.front() = running.string();
  }
  return arguments;
}

}  // namespace PermissionsPlatform
