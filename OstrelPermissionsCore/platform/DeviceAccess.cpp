/*
 * Answers access questions from permission checks and metadata, without opening the nodes; file
 * system errors come out as false.
 */
#include "DeviceAccess.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <system_error>

namespace PermissionsPlatform {

namespace {
int modeBits(Access access) {
  switch (access) {
    case Access::read: return R_OK;
    case Access::write: return W_OK;
    case Access::readWrite: return R_OK | W_OK;
  }
  return R_OK | W_OK;
}
}  // namespace

bool mayOpen(const std::filesystem::path& node, Access access) {
  return ::faccessat(AT_FDCWD, node.c_str(), modeBits(access), AT_EACCESS) == 0;
}

bool anyMayOpen(const std::filesystem::path& directory, std::string_view pattern, Access access) {
  // fnmatch needs a terminated string, which a string_view does not promise.
  const std::string glob(pattern);
  std::error_code error;
  std::filesystem::directory_iterator entry(directory, error);
  // A missing or unreadable directory sets error and skips the loop; an error midway ends it with
  // false, since no earlier entry qualified.
  for (; !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    if (::fnmatch(glob.c_str(), name.c_str(), 0) == 0 && mayOpen(entry->path(), access)) {
      return true;
    }
  }
  return false;
}

bool socketExists(const std::filesystem::path& path) {
  struct stat info {};
  // stat follows symbolic links, so a link to a socket counts too.
  return ::stat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

}  // namespace PermissionsPlatform
