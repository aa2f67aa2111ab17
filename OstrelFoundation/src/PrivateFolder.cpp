#include "ostrel/PrivateFolder.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace ostrel {

namespace {

std::string octal(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

// A group that is this user's own (a "user private group": the user's primary group with no
// other member) lets no one else in, whatever its modes allow.
bool ownPrivateGroup(gid_t gid) {
  if (gid != ::getegid()) return false;
  const passwd* user = ::getpwuid(::geteuid());
  const group* entry = ::getgrgid(gid);
  if (!user || !entry) return false;
  for (char** member = entry->gr_mem; member && *member; ++member) {
    if (std::strcmp(*member, user->pw_name) != 0) return false;
  }
  return true;
}

// Whether users other than this one (and root) may change what the folder holds.
bool othersMayWrite(const struct stat& info) {
  if (info.st_mode & S_IWOTH) return true;
  return (info.st_mode & S_IWGRP) && !ownPrivateGroup(info.st_gid);
}

}  // namespace

std::optional<std::string> unsafeFolderReason(const std::filesystem::path& folder) {
  const uid_t self = ::geteuid();
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) {
    return folder.string() + " cannot be examined: " + std::strerror(errno);
  }
  if (!S_ISDIR(info.st_mode)) return folder.string() + " is not a folder";
  if (info.st_uid != self) {
    return folder.string() + " is owned by uid " + std::to_string(info.st_uid) +
           ", not by this user (uid " + std::to_string(self) + ")";
  }
  if (othersMayWrite(info)) {
    return folder.string() + " is writable by other users (mode " + octal(info.st_mode) + ")";
  }
  // Every folder above must keep others from renaming or replacing the one below.
  std::error_code error;
  const std::filesystem::path real = std::filesystem::canonical(folder, error);
  if (error) return folder.string() + " cannot be resolved: " + error.message();
  for (std::filesystem::path above = real.parent_path();; above = above.parent_path()) {
    struct stat parent {};
    if (::stat(above.c_str(), &parent) != 0) {
      return above.string() + " cannot be examined: " + std::strerror(errno);
    }
    if (parent.st_uid != self && parent.st_uid != 0) {
      return above.string() + " (above " + folder.string() + ") is owned by uid " +
             std::to_string(parent.st_uid) + ", neither this user nor root";
    }
    if (othersMayWrite(parent) && !(parent.st_mode & S_ISVTX)) {
      return above.string() + " (above " + folder.string() + ") is writable by other users (mode " +
             octal(parent.st_mode) + ")";
    }
    if (above == above.root_path() || above.parent_path() == above) break;
  }
  return std::nullopt;
}

}  // namespace ostrel
