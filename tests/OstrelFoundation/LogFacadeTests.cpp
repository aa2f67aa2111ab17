/*
 * Sends lines through a log facade built on a small test configuration and reads back the files
 * they land in. The folder and file names are shared by all users of that facade type, so the test
 * checks the configured names first, switches them between lines and puts them back at the end.
 */
#include <gtest/gtest.h>

#include <array>
#include <string_view>

#include "TemporaryHome.h"
#include "ostrel/LogFacade.h"

namespace {

struct TestLogConfig {
  enum class Category { first, second };
  // One name for each Category value, in the same order.
  static constexpr std::array<std::string_view, 2> categoryNames{"first", "second"};
  static constexpr ostrel::LogProfile profile{
      .subsystemSuffix = ".facade",
      .fileQueueLabel = ".facade.log.file",
      .initialFolderName = "Facade",
      .initialFileName = "facade.log",
      .sizeCap = 1'048'576,
  };
};
using TestLog = ostrel::LogFacade<TestLogConfig>;

}  // namespace

TEST(LogFacade, WritesEachLevelUnderTheCategoryRawValueToTheConfiguredFile) {
  ostrel::testing::TemporaryHome home;
  EXPECT_EQ(TestLog::logFolderName(), "Facade");
  EXPECT_EQ(TestLog::logFileName(), "facade.log");
  EXPECT_EQ(TestLog::toString(TestLog::Category::second), "second");

  TestLog::debug(TestLog::Category::first, "one");
  TestLog::info(TestLog::Category::second, "two");
  TestLog::setLogFolderName("Elsewhere");
  TestLog::setLogFileName("other.log");
  TestLog::error(TestLog::Category::first, "three");
  // Waits for the lines to be written; without it the files could be read too early.
  TestLog::logger().drain();

  // The two lines logged before the renaming stay in the first file; "three" must be in the new
  // one only.
  const std::string before = ostrel::testing::readFile(home.stateHome() / "Facade/facade.log");
  const std::string after = ostrel::testing::readFile(home.stateHome() / "Elsewhere/other.log");
  EXPECT_NE(before.find(" [DEBUG] first: one\n"), std::string::npos) << before;
  EXPECT_NE(before.find(" [INFO] second: two\n"), std::string::npos) << before;
  EXPECT_EQ(before.find("three"), std::string::npos) << before;
  EXPECT_TRUE(after.ends_with(" [ERROR] first: three\n")) << after;

  // The names are the process's: the next test starts from the first ones again.
  TestLog::setLogFolderName(std::string(TestLogConfig::profile.initialFolderName));
  TestLog::setLogFileName(std::string(TestLogConfig::profile.initialFileName));
}
