/*
 * Compares the reported cache capacity with a figure taken here from statvfs, for a cache folder
 * named by XDG_CACHE_HOME and for one derived from HOME.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/statvfs.h>

#include <cstdio>
#include <filesystem>
#include <regex>

#include "CacheCapacity.h"
#include "TemporaryHome.h"

namespace FocusedWindowOCRService {
namespace {

// Blocks open to unprivileged users times the fragment size, in units of 10^9 bytes:
// 12,340,000,000 bytes give "12.3".
std::string expectedFor(const std::filesystem::path& folder) {
  struct statvfs info {};
  if (::statvfs(folder.c_str(), &info) != 0) return "statvfs failed";
  char text[64];
  std::snprintf(text, sizeof text, "%.1f",
                static_cast<double>(info.f_bavail) * static_cast<double>(info.f_frsize) / 1e9);
  return text;
}

TEST(CacheCapacityTests, measuresTheCacheVolumeEvenBeforeTheFolderExists) {
  ostrel::testing::TemporaryHome home;
  const std::filesystem::path cache = home.path() / "not" / "yet" / "there";
  ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
  const std::string capacity = opportunisticCacheCapacityGB();
  EXPECT_TRUE(std::regex_match(capacity, std::regex(R"(\d+\.\d)"))) << capacity;
  // Measured at the home folder because statvfs would fail on the missing cache path inside it.
  EXPECT_EQ(capacity, expectedFor(home.path()));
}

TEST(CacheCapacityTests, fallsBackToTheCacheFolderInHome) {
  ostrel::testing::TemporaryHome home;
  ::unsetenv("XDG_CACHE_HOME");
  ::setenv("HOME", home.path().c_str(), 1);
  EXPECT_EQ(opportunisticCacheCapacityGB(), expectedFor(home.path()));
}

}  // namespace
}  // namespace FocusedWindowOCRService
