/*
 * Checks where the permissions helper keeps its files for each channel and how its log behaves.
 * The first test compares the support folder, pid file, socket and log name with a table, under a
 * temporary home. The log tests write through the process-wide logger, drain it and then read the
 * file back. Folder and file names of that logger are shared by all tests in the process, so a
 * test that changes them has to put them back.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "OstrelPermissionsCore/OstrelPermissionsHelperSupport.h"
#include "OstrelPermissionsCore/PermissionsHelperLog.h"
#include "TemporaryHome.h"

namespace {

namespace fs = std::filesystem;
namespace support = OstrelPermissionsHelperSupport;
using ostrel::Channel;
using ostrel::testing::readFile;
using ostrel::testing::TemporaryHome;

// Development and staging carry a suffix in both the folder and the log name, which keeps channels
// from sharing a lock or a socket; production has none.
TEST(PermissionsHelperSupport, LocationsPerChannel) {
  TemporaryHome home;
  EXPECT_EQ(support::helperExecutableName, "OstrelPermissionsHelper");
  EXPECT_EQ(support::protocolVersion, 1);
  struct Row {
    Channel channel;
    const char* supportFolder;
    const char* logFile;
  };
  const Row rows[] = {
      {Channel::development, "ostrel-dev", "ostrel-dev-permissions-helper.log"},
      {Channel::staging, "ostrel-staging", "ostrel-staging-permissions-helper.log"},
      {Channel::production, "ostrel", "ostrel-permissions-helper.log"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.supportFolder);
    const fs::path directory = home.dataHome() / row.supportFolder / "PermissionsHelper";
    EXPECT_EQ(support::supportDirectory(row.channel), directory);
    EXPECT_EQ(support::pidURL(row.channel), directory / "permissions-helper.pid");
    EXPECT_EQ(support::socketURL(row.channel), directory / "permissions-helper.sock");
    EXPECT_EQ(support::logFileName(row.channel), row.logFile);
    struct stat info {};
    // The test never creates this folder, so a successful stat shows that asking for the locations
    // did.
    ASSERT_EQ(::stat(directory.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);  // holds the lock file: owner only
  }
}

TEST(PermissionsHelperLog, WritesTheHelpersFileUnderTheStateFolder) {
  TemporaryHome home;
  EXPECT_EQ(PermissionsHelperLog::logFolderName(), "Ostrel");
  EXPECT_EQ(PermissionsHelperLog::logFileName(), "ostrel-permissions-helper.log");

  PermissionsHelperLog::info(PermissionsHelperLog::Category::permissions, "probe answered");
  // Drained before the file is read, so that the line is sure to be in it.
  PermissionsHelperLog::logger().drain();
  const std::string first = readFile(home.stateHome() / "Ostrel" / "ostrel-permissions-helper.log");
  // Only the end is compared, because the line begins with the current time.
  EXPECT_TRUE(first.ends_with(" [INFO] permissions: probe answered\n")) << first;

  // The entry point switches to the channel's names before its first line.
  PermissionsHelperLog::setLogFolderName(std::string(ostrel::logFolderName(Channel::staging)));
  PermissionsHelperLog::setLogFileName(std::string(support::logFileName(Channel::staging)));
  PermissionsHelperLog::error(PermissionsHelperLog::Category::helper, "lock unavailable");
  PermissionsHelperLog::logger().drain();
  const std::string second =
      readFile(home.stateHome() / "Ostrel Staging" / "ostrel-staging-permissions-helper.log");
  EXPECT_TRUE(second.ends_with(" [ERROR] helper: lock unavailable\n")) << second;

  // The names are the process's: the next test starts from the first ones again.
  PermissionsHelperLog::setLogFolderName(
      std::string(PermissionsHelperLogConfig::profile.initialFolderName));
  PermissionsHelperLog::setLogFileName(
      std::string(PermissionsHelperLogConfig::profile.initialFileName));
}

// The permissions helper's file is dropped past 1 MiB, not the OCR helper's 2 MiB.
TEST(PermissionsHelperLog, DeletesTheFilePastOneMebibyte) {
  TemporaryHome home;
  const fs::path file = home.stateHome() / "Ostrel" / "ostrel-permissions-helper.log";
  fs::create_directories(file.parent_path());
  const std::string message(120, 'x');
  // "2025-03-14T09:26:53Z [INFO] helper: " is 36 bytes, plus the message and a line feed.
  const std::size_t lineSize = 36 + message.size() + 1;
  struct Case {
    std::size_t before;
    bool kept;
  };
  // The line is 36 + 120 + 1 = 157 bytes. Starting from 1,048,419 bytes the file ends at exactly
  // 1,048,576 and stays; one byte more makes 1,048,577 and it is deleted, along with the line just
  // written.
  for (const Case c : {Case{1'048'576 - lineSize, true}, Case{1'048'577 - lineSize, false}}) {
    // Refills the file to the wanted size for each case. The temporary stream closes at the end of
    // the statement, so all bytes are on disk before the logger adds its line.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << std::string(c.before, '.');
    PermissionsHelperLog::info(PermissionsHelperLog::Category::helper, message);
    PermissionsHelperLog::logger().drain();
    EXPECT_EQ(fs::exists(file), c.kept) << c.before;
  }
  PermissionsHelperLog::info(PermissionsHelperLog::Category::helper, "fresh start");
  PermissionsHelperLog::logger().drain();
  const std::string restarted = readFile(file);
  EXPECT_TRUE(restarted.ends_with(" [INFO] helper: fresh start\n")) << restarted;
  // The first line feed is also the last character, so the new file holds this one line and
  // nothing from before the deletion.
  EXPECT_EQ(restarted.find('\n'), restarted.size() - 1);
}

}  // namespace
