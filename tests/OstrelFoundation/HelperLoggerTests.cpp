/*
 * Checks the log line layout on a fixed time, then writes real files under a temporary home. The
 * file tests emit lines, call drain so that these have been written, and only then look at the
 * files. The size cap is judged after a write, on the file's length with the new line included.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "TemporaryHome.h"
#include "ostrel/HelperLogger.h"

namespace {

constexpr ostrel::LogProfile profile{
    .subsystemSuffix = ".test",
    .fileQueueLabel = ".test.log.file",
    .initialFolderName = "Ostrel",
    .initialFileName = "first.log",
    .sizeCap = 2'097'152,
};

}  // namespace

TEST(HelperLogger, LineFormat) {
  using namespace std::chrono;
  // The 700 milliseconds must be cut off, not rounded: 53.7 seconds prints as 53.
  auto time =
      sys_days{year{2025} / 3 / 14} + hours{9} + minutes{26} + seconds{53} + milliseconds{700};
  EXPECT_EQ(ostrel::formatLogLine(time, ostrel::LogLevel::info, "helper",
                                  "ocr helper starting channel=production pid=812"),
            "2025-03-14T09:26:53Z [INFO] helper: ocr helper starting channel=production pid=812\n");
  EXPECT_EQ(ostrel::formatLogLine(time, ostrel::LogLevel::debug, "tavik", "a\nb"),
            "2025-03-14T09:26:53Z [DEBUG] tavik: a\nb\n");
  EXPECT_EQ(ostrel::formatLogLine(time, ostrel::LogLevel::error, "vireth", "x"),
            "2025-03-14T09:26:53Z [ERROR] vireth: x\n");
}

TEST(HelperLogger, FirstLineCreatesFolderAndFileAndNameChangesApplyToLaterLines) {
  ostrel::testing::TemporaryHome home;
  ostrel::HelperLogger logger(profile);
  logger.emit(ostrel::LogLevel::debug, "helper", "one");
  // "one" may still be waiting to be written when the names change; it must reach first.log all
  // the same, as a line belongs to the names in force when it was emitted.
  logger.setLogFolderName("Ostrel Dev");
  logger.setLogFileName("second.log");
  logger.emit(ostrel::LogLevel::info, "helper", "two\nlines");
  logger.drain();
  std::string first = ostrel::testing::readFile(home.stateHome() / "Ostrel" / "first.log");
  std::string second = ostrel::testing::readFile(home.stateHome() / "Ostrel Dev" / "second.log");
  EXPECT_TRUE(first.ends_with(" [DEBUG] helper: one\n")) << first;
  EXPECT_EQ(std::count(first.begin(), first.end(), '\n'), 1);
  EXPECT_TRUE(second.ends_with(" [INFO] helper: two\nlines\n")) << second;
}

TEST(HelperLogger, FileIsDeletedOnceAWritePassesTheCap) {
  ostrel::testing::TemporaryHome home;
  ostrel::LogProfile small = profile;
  small.sizeCap = 1'048'576;
  ostrel::HelperLogger logger(small);
  auto file = logger.fileURL();
  std::filesystem::create_directories(file.parent_path());
  // Used only for its length: the timestamp has a fixed width, so a line emitted later is just as
  // long, 38 bytes.
  const std::string line = ostrel::formatLogLine(std::chrono::system_clock::now(),
                                                 ostrel::LogLevel::info, "helper", "x");
  struct Case {
    std::uintmax_t before;
    bool survives;
  };
  // The first case ends at exactly 1,048,576 bytes and the file stays; one byte more and it is
  // deleted. The deleting case runs last because the check after the loop needs the file gone.
  for (Case c :
       {Case{small.sizeCap - line.size(), true}, Case{small.sizeCap - line.size() + 1, false}}) {
    std::filesystem::remove(file);
    std::ofstream(file) << std::string(c.before, 'a');
    logger.emit(ostrel::LogLevel::info, "helper", "x");
    logger.drain();
    EXPECT_EQ(std::filesystem::exists(file), c.survives) << c.before;
  }
  // After the deletion the next line starts a new file holding only itself.
  logger.emit(ostrel::LogLevel::info, "helper", "x");
  logger.drain();
  EXPECT_EQ(std::filesystem::file_size(file), line.size());
}
