/*
 * Picks the folders for data, logs and caches from the XDG variables or below the home folder, and
 * builds the helper's socket and pid paths on the data folder. Without a home, data falls back to
 * a temporary folder, while logsBase and cacheBase return an empty path that callers must test
 * for. Asking for the socket or pid path also creates its folder.
 */
#include "ostrel/Locations.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

namespace ostrel {

namespace {

// An empty HOME counts as unset; the password entry of the real user is asked next.
std::filesystem::path homeDirectory() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir && *entry->pw_dir) {
    return entry->pw_dir;
  }
  return {};
}

// An XDG base directory: the variable when it holds an absolute path, else home/fallback.
std::filesystem::path xdgBase(const char* variable, const char* fallbackBelowHome) {
  if (const char* value = std::getenv(variable); value && value[0] == '/') return value;
  std::filesystem::path home = homeDirectory();
  if (home.empty()) return {};
  return home / fallbackBelowHome;
}

}  // namespace

std::filesystem::path applicationSupportBase() {
  std::filesystem::path base = xdgBase("XDG_DATA_HOME", ".local/share");
  if (!base.empty()) return base;
  std::error_code error;
  // The error_code form does not throw when the temporary folder is unusable.
  std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
  return error ? std::filesystem::path("/tmp") : temporary;
}

std::filesystem::path logsBase() {
  return xdgBase("XDG_STATE_HOME", ".local/state");
}

std::filesystem::path cacheBase() {
  return xdgBase("XDG_CACHE_HOME", ".cache");
}

void createPrivateDirectories(const std::filesystem::path& path) {
  std::filesystem::path partial;
  // mkdir makes one level at a time, so /a/b takes a call for /a and then one for /a/b. Levels
  // that already exist keep their mode; 0700 applies to new ones.
  for (const auto& component : path) {
    partial /= component;
    if (partial == partial.root_path()) continue;
    ::mkdir(partial.c_str(), 0700);  // EEXIST and other failures are ignored
  }
}

std::filesystem::path supportDirectory(const HelperProfile& profile, Channel channel) {
  std::filesystem::path directory = applicationSupportBase() /
                                    std::string(applicationSupportFolderName(channel)) /
                                    std::string(profile.helperSubfolder);
  createPrivateDirectories(directory);
  return directory;
}

std::filesystem::path socketURL(const HelperProfile& profile, Channel channel) {
  return supportDirectory(profile, channel) / std::string(profile.socketFileName);
}

std::filesystem::path pidURL(const HelperProfile& profile, Channel channel) {
  return supportDirectory(profile, channel) / std::string(profile.pidFileName);
}

}  // namespace ostrel
