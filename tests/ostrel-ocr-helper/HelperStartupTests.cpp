/*
 * Starts helper processes in a private home and checks how they claim and give up the socket:
 * listening before the PID file appears, takeover by a second instance, the end of a helper whose
 * socket file is gone, and the longest path that binds. The tests wait for the PID file before
 * they talk to a helper, because a connection made earlier could find no listener. Paths are
 * spelled out by hand for each channel, so they must agree with what the helper derives from its
 * arguments and environment.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <future>
#include <thread>

#include "HelperProcess.h"
#include "OstrelOCRCore/HelperConnection.h"
#include "OstrelOCRCore/OstrelOCRHelperSupport.h"
#include "TemporaryHome.h"

using namespace ostrel::testing;
using namespace OstrelOCRHelperSupport;

namespace {

// Uses lstat so that a symbolic link is reported as a link and not as its target. A path that
// cannot be read leaves the zeroed struct, so the result is 0 and the S_ISSOCK and permission
// checks fail.
mode_t modeOf(const std::filesystem::path& path) {
  struct stat info {};
  ::lstat(path.c_str(), &info);
  return info.st_mode;
}

// Takes the path from socketURL and not from the test's own string, so a reply also shows that
// clients look where the helper listens.
ProtocolResult<Response> ping(ostrel::Channel channel) {
  return exchange(socketURL(channel), RequestHeader{.v = 2, .cmd = "ping"}, std::nullopt, 10s);
}

}  // namespace

TEST(HelperStartup, ListensBeforeWritingItsPIDAndLogsBothSteps) {
  TemporaryHome home;
  const auto pidFile = home.dataHome() / "ostrel-staging/OCRHelper/ocr-helper.pid";
  const auto socket = home.dataHome() / "ostrel-staging/OCRHelper/ocr-helper.sock";
  HelperProcess helper({.arguments = {"--channel", "staging"}});
  ASSERT_TRUE(waitForFile(pidFile));
  // The PID file appears only once the socket accepts.
  ASSERT_TRUE(ping(ostrel::Channel::staging).has_value());
  EXPECT_EQ(readFile(pidFile), std::to_string(helper.pid()) + "\n");
  EXPECT_TRUE(S_ISSOCK(modeOf(socket)));
  // The mask drops the file type and keeps the permission, set-id and sticky bits, so an
  // unexpected special bit fails the comparison too.
  EXPECT_EQ(modeOf(socket) & 07777, 0600u);
  EXPECT_EQ(modeOf(socket.parent_path()) & 07777, 0700u);

  const auto log = home.stateHome() / "Ostrel Staging/ostrel-staging-ocr-helper.log";
  EXPECT_TRUE(waitForLogLine(log, "[INFO] helper: ocr helper starting channel=staging pid=" +
                                      std::to_string(helper.pid())));
  EXPECT_TRUE(waitForLogLine(log, "[INFO] helper: ocr helper listening socket=" + socket.string()));
}

TEST(HelperStartup, ChannelFromTheEnvironmentAndASecondStartTakesOver) {
  TemporaryHome home;
  const auto pidFile = home.dataHome() / "ostrel/OCRHelper/ocr-helper.pid";
  const auto socket = home.dataHome() / "ostrel/OCRHelper/ocr-helper.sock";
  const auto log = home.stateHome() / "Ostrel/ostrel-ocr-helper.log";
  // The first helper's recognitions never finish: it holds one when the second one starts.
  HelperProcess first({.executable = OSTREL_HELPER_TEST_BUILD_PATH,
                       .environment = {{"OSTREL_OCR_HELPER_CHANNEL", "production"},
                                       {"OSTREL_TEST_ENGINE", "never"}}});
  ASSERT_TRUE(waitForFile(pidFile));
  std::vector<std::uint8_t> png(64, 0x89);
  // Runs on its own thread because exchange blocks until the first helper replies, and the second
  // one has to start during that wait.
  auto held = std::async(std::launch::async, [&] {
    return exchange(socket,
                    RequestHeader{.v = 2, .cmd = "recognize", .timeoutMs = 250, .pngByteCount = 64},
                    png, 30s);
  });
  ASSERT_TRUE(waitForLogLine(log, "[INFO] helper: ocr helper listening socket="));
  std::this_thread::sleep_for(100ms);  // the request is now inside the first helper

  HelperProcess second({.environment = {{"OSTREL_OCR_HELPER_CHANNEL", "production"}}});
  const std::string expected = std::to_string(second.pid()) + "\n";
  // The PID file already exists from the first helper, so waiting for the file would prove
  // nothing; its content has to change. 500 rounds of 10 ms give the newcomer about 5 s.
  for (int i = 0; i < 500 && readFile(pidFile) != expected; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(readFile(pidFile), expected);

  // The displaced helper answers what it holds, says so once, and ends by itself.
  auto reply = held.get();
  ASSERT_TRUE(reply.has_value()) << localizedDescription(reply.error());
  EXPECT_EQ(reply->error, "timeout");
  // Status 0 marks an orderly handover, unlike the 1 expected when the socket file disappears with
  // no successor.
  EXPECT_EQ(first.waitForExit(20s), 0);
  EXPECT_TRUE(waitForLogLine(log, "[INFO] helper: ocr helper displaced socket=" + socket.string()));
  // It took nothing of the newcomer's with it.
  EXPECT_TRUE(ping(ostrel::Channel::production).has_value());
  // Read again after the first helper has exited, since its cleanup could have removed or
  // rewritten the file.
  EXPECT_EQ(readFile(pidFile), expected);
  EXPECT_FALSE(second.waitForExit(100ms).has_value());
}

TEST(HelperStartup, AHelperWhoseSocketFileIsRemovedEndsToo) {
  TemporaryHome home;
  const auto socket = home.dataHome() / "ostrel-dev/OCRHelper/ocr-helper.sock";
  HelperProcess helper({});
  ASSERT_TRUE(waitForFile(home.dataHome() / "ostrel-dev/OCRHelper/ocr-helper.pid"));
  // Removing the file takes away only the name; the helper's listening descriptor stays open, so
  // it gets no error and has to notice the loss itself.
  std::filesystem::remove(socket);
  // With a failure status, so that its service starts it again.
  EXPECT_EQ(helper.waitForExit(20s), 1);
}

// Linux has room for 108 bytes in sun_path, so the refusal at 104 comes from the helper's own
// limit and not from the kernel.
TEST(HelperStartup, SocketPathLimitIs103Bytes) {
  struct Row {
    std::size_t pathBytes;
    bool binds;
  };
  for (Row row : {Row{103, true}, Row{104, false}}) {
    TemporaryHome home;
    // Pad the data folder's name so the socket path has exactly row.pathBytes bytes.
    const std::string tail = "/ostrel-dev/OCRHelper/ocr-helper.sock";
    const std::string base = home.path().string() + "/";
    ASSERT_LT(base.size() + tail.size(), row.pathBytes);
    // With a base of 30 bytes and the tail of 37, the 103-byte row gets 103 - 30 - 37 = 36
    // letters. The assertion above keeps this unsigned subtraction from wrapping when the
    // temporary folder's path is long.
    const auto dataHome = base + std::string(row.pathBytes - base.size() - tail.size(), 'd');
    // Only the data folder moves; the log is still looked for under the home's state folder.
    HelperProcess helper({.environment = {{"XDG_DATA_HOME", dataHome}}});
    const auto pidFile = std::filesystem::path(dataHome) / "ostrel-dev/OCRHelper/ocr-helper.pid";
    const auto log = home.stateHome() / "Ostrel Dev/ostrel-dev-ocr-helper.log";
    if (row.binds) {
      EXPECT_TRUE(waitForFile(pidFile)) << row.pathBytes;
    } else {
      EXPECT_EQ(helper.waitForExit(20s), 1);
      EXPECT_TRUE(waitForLogLine(log, "[ERROR] helper: ocr helper failed to bind socket: ", 1s));
      EXPECT_FALSE(std::filesystem::exists(pidFile));
    }
  }
}
