#include <sys/statvfs.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "SystemCacheCapacity.h"
#include "ostrel/Locations.h"

namespace ostrel::ocr::system {

std::string cacheCapacityGB() {
  std::filesystem::path folder = ostrel::cacheBase();
  if (folder.empty()) return "unknown";
  // The cache folder may not exist yet; its nearest existing parent lives on the same volume.
  std::error_code error;
  while (!std::filesystem::exists(folder, error)) {
    if (!folder.has_relative_path()) return "unknown";
    folder = folder.parent_path();
  }
  struct statvfs info {};
  if (::statvfs(folder.c_str(), &info) != 0) return "unknown";
  const double bytes = static_cast<double>(info.f_bavail) * static_cast<double>(info.f_frsize);
  char text[64];
  std::snprintf(text, sizeof text, "%.1f", bytes / 1e9);
  return text;
}

}  // namespace ostrel::ocr::system
