/*
 * Checks where support files, sockets and logs are placed, with a temporary home in place of the
 * real one. The channel gives the outer folder and the test profile the subfolder and file names,
 * so production's socket is ostrel/Sub/h.sock under the data home. Asking for the support
 * directory also creates it, which the mode checks rely on.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include "TemporaryHome.h"
#include "ostrel/Locations.h"

namespace {

constexpr ostrel::HelperProfile profile{
    .helperExecutableName = "Helper",
    .protocolVersion = 7,
    .helperSubfolder = "Sub",
    .socketFileName = "h.sock",
    .pidFileName = "h.pid",
    .channelEnvironmentVariable = "X",
    .logFileNames = {"a.log", "b.log", "c.log"},
};

mode_t modeOf(const std::filesystem::path& path) {
  // Zeroed, so that a failed stat gives mode 0 and the comparison fails; the mask below drops the
  // file type bits.
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_mode & 07777;
}

}  // namespace

TEST(Locations, SupportDirectoryIsCreatedOwnerOnlyUnderDataHome) {
  ostrel::testing::TemporaryHome home;
  auto directory = ostrel::supportDirectory(profile, ostrel::Channel::staging);
  EXPECT_EQ(directory, home.dataHome() / "ostrel-staging" / "Sub");
  EXPECT_TRUE(std::filesystem::is_directory(directory));
  EXPECT_EQ(modeOf(directory), 0700u);
  EXPECT_EQ(modeOf(directory.parent_path()), 0700u);
  EXPECT_EQ(ostrel::socketURL(profile, ostrel::Channel::production),
            home.dataHome() / "ostrel" / "Sub" / "h.sock");
  EXPECT_EQ(ostrel::pidURL(profile, ostrel::Channel::development),
            home.dataHome() / "ostrel-dev" / "Sub" / "h.pid");
}

TEST(Locations, FallsBackToHomeWhenXdgVariablesAreUnsetOrRelative) {
  ostrel::testing::TemporaryHome home;
  ::unsetenv("XDG_DATA_HOME");
  ::setenv("XDG_STATE_HOME", "relative/path", 1);
  // The XDG rules call for absolute paths, so a relative value counts as unset and both folders
  // fall back to their defaults.
  EXPECT_EQ(ostrel::applicationSupportBase(), home.path() / ".local/share");
  EXPECT_EQ(ostrel::logsBase(), home.path() / ".local/state");
}

TEST(Locations, UncreatableSupportDirectoryIsStillReturned) {
  ostrel::testing::TemporaryHome home;
  // fopen does not make folders, so the data home has to exist before the blocking file can go
  // into it.
  std::filesystem::create_directories(home.dataHome());
  // A plain file where the channel folder should be.
  FILE* blocker = std::fopen((home.dataHome() / "ostrel").c_str(), "w");
  std::fclose(blocker);
  auto directory = ostrel::supportDirectory(profile, ostrel::Channel::production);
  EXPECT_EQ(directory, home.dataHome() / "ostrel" / "Sub");
  EXPECT_FALSE(std::filesystem::exists(directory));
}
