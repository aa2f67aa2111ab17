/*
 * Drives a running helper through its Unix socket and checks its behaviour from outside: framing
 * replies, size limits, memory use, idle clients, time limits and the refusal of another user. The
 * fixture keeps the process and its private home together, and the pid file has to appear before a
 * test connects. Tests of the framing send hand-built bytes through roundTrip() or a
 * RawConnection, while ordinary requests go through exchange(). Where the reply alone does not
 * show the outcome, the test also polls the helper's log.
 */
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <future>
#include <memory>
#include <thread>

#include "HelperProcess.h"
#include "OstrelOCRCore/HelperConnection.h"
#include "OstrelOCRCore/OCRError.h"
#include "OstrelOCRCore/OstrelOCRHelperSupport.h"
#include "TemporaryHome.h"

using namespace ostrel::testing;
using namespace OstrelOCRHelperSupport;

namespace {

// A helper for the development channel in a private home.
class RunningHelper : public ::testing::Test {
 protected:
  void start(std::string executable = OSTREL_HELPER_PATH, std::string engine = "") {
    HelperProcess::Options options{.executable = std::move(executable)};
    // Without an engine name the variable is not added at all, rather than being set to an empty
    // string.
    if (!engine.empty()) options.environment.push_back({"OSTREL_TEST_ENGINE", engine});
    helper = std::make_unique<HelperProcess>(options);
    ASSERT_TRUE(waitForFile(home.dataHome() / "ostrel-dev/OCRHelper/ocr-helper.pid"));
  }
  std::filesystem::path socket() const {
    return home.dataHome() / "ostrel-dev/OCRHelper/ocr-helper.sock";
  }
  std::filesystem::path log() const {
    return home.stateHome() / "Ostrel Dev/ostrel-dev-ocr-helper.log";
  }

  // Sends raw bytes and returns the JSON of the single reply frame ("" when none came).
  std::string roundTrip(const std::vector<std::uint8_t>& bytes) {
    RawConnection connection(socket());
    EXPECT_TRUE(connection.connected());
    connection.send(bytes);
    // The writing side stays open here, so the read ends in time only if the helper closes the
    // connection by itself after its reply.
    auto reply = connection.readToEnd();
    EXPECT_TRUE(reply.has_value()) << "the helper kept the connection open";
    if (!reply || reply->empty()) return "";
    auto body = frameBody(*reply);
    EXPECT_TRUE(body.has_value()) << "not exactly one frame";
    // The placeholder differs from the "" of a silent close, so a comparison in the caller fails
    // with a telling value.
    return body.value_or("<malformed>");
  }

  // Declared before `helper` because members are destroyed in reverse order: the process is killed
  // and reaped before its home goes.
  TemporaryHome home;
  std::unique_ptr<HelperProcess> helper;
};

std::vector<std::uint8_t> concat(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace

TEST_F(RunningHelper, FramingErrorsGetTheirExactReplies) {
  start();
  struct Row {
    const char* name;
    std::vector<std::uint8_t> request;
    const char* reply;
  };
  // No row sends a body after a bad header length or image bytes after a bad prefix, so the helper
  // has to answer from the announced numbers alone. The 99 against 100 row breaks only the match
  // between prefix and header, not a size limit.
  const std::vector<Row> rows{
      {"header length 0", uint32BigEndian(0), R"({"v":2,"ok":false,"error":"bad_header_len"})"},
      {"header length 1,000,000", uint32BigEndian(1'000'000),
       R"({"v":2,"ok":false,"error":"bad_header_len"})"},
      {"png prefix differs from pngByteCount",
       concat(lengthPrefixed(R"({"v":2,"cmd":"recognize","pngByteCount":100})"),
              uint32BigEndian(99)),
       R"({"v":2,"ok":false,"error":"bad_png_length"})"},
      {"png of 80,000,000 bytes",
       concat(lengthPrefixed(R"({"v":2,"cmd":"recognize","pngByteCount":80000000})"),
              uint32BigEndian(80'000'000)),
       R"({"v":2,"ok":false,"error":"bad_png_length"})"},
      {"unknown command", lengthPrefixed(R"({"v":2,"cmd":"PING"})"),
       R"({"v":2,"ok":false,"error":"unknown_cmd"})"},
      {"recognize without a png", lengthPrefixed(R"({"v":2,"cmd":"recognize","pngByteCount":0})"),
       R"({"v":2,"ok":false,"error":"missing_png"})"},
  };
  for (const Row& row : rows) EXPECT_EQ(roundTrip(row.request), row.reply) << row.name;
}

TEST_F(RunningHelper, AcceptedFramesAtTheLimitsAndOneRequestPerConnection) {
  start();
  // A 999,999-byte header (padding is JSON white space) is read and answered.
  std::string padded = R"({"v":2,"cmd":"ping"})";
  // One byte below the 1,000,000 that the framing test expects to be refused, so the two tests pin
  // the limit from both sides.
  padded.resize(999'999, ' ');
  auto reply = decodeResponse(roundTrip(lengthPrefixed(padded)));
  ASSERT_TRUE(reply.has_value());
  EXPECT_TRUE(reply->ok);

  // A ping that announces a 10-byte image: the part is read and ignored.
  auto withImage =
      concat(lengthPrefixed(R"({"v":2,"cmd":"ping","pngByteCount":10})"), uint32BigEndian(10));
  withImage.resize(withImage.size() + 10, 0x42);
  // A second frame on the same connection is never answered.
  auto twoFrames = concat(withImage, lengthPrefixed(R"({"v":2,"cmd":"ping"})"));
  // A second answer would make the stream longer than the first frame's length plus 4, and
  // frameBody() inside roundTrip() would reject it.
  reply = decodeResponse(roundTrip(twoFrames));
  ASSERT_TRUE(reply.has_value());
  EXPECT_TRUE(reply->ok);
  EXPECT_TRUE(reply->state.has_value());
}

// The helper's resident memory in KiB, from /proc; nothing when it cannot be read.
std::optional<long> residentKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    // Skips the six characters of "VmRSS:"; stol passes over the white space that follows and
    // stops before the unit, so "VmRSS:   5120 kB" gives 5120.
    if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
  }
  return std::nullopt;
}

TEST_F(RunningHelper, AStalledClientCostsWhatItSentNotWhatItAnnounced) {
  // A recogniser that never loads a model keeps the helper's memory still otherwise.
  start(OSTREL_HELPER_TEST_BUILD_PATH, "stalled-recognizer");
  // One request is served before the baseline is taken, so what the first request costs is not
  // counted against the stalled client.
  ASSERT_TRUE(decodeResponse(roundTrip(lengthPrefixed(R"({"v":2,"cmd":"ping"})"))).has_value());
  const auto before = residentKiB(helper->pid());
  ASSERT_TRUE(before.has_value());
  // The longest image the helper accepts is announced; ten bytes of it come, then nothing.
  RawConnection connection(socket());
  ASSERT_TRUE(connection.connected());
  auto frame = concat(lengthPrefixed(R"({"v":2,"cmd":"ping","pngByteCount":79999999})"),
                      uint32BigEndian(79'999'999));
  frame.resize(frame.size() + 10, 0x42);
  connection.send(frame);
  long largest = *before;
  for (int i = 0; i < 10; ++i) {
    std::this_thread::sleep_for(50ms);
    // Keeps the peak of ten samples over about half a second; a failed sample counts as 0 and
    // cannot raise it.
    largest = std::max(largest, residentKiB(helper->pid()).value_or(0));
  }
  // The allowance is 16 MiB, while the announced 79,999,999 bytes are about 78,125 KiB. A buffer
  // of that size filled in advance would go well past it.
  EXPECT_LT(largest - *before, 16 * 1024) << "KiB more while the client stalls";
}

TEST_F(RunningHelper, BrokenFramesAreClosedWithoutReplyAndLogged) {
  start();
  // In turn: a prefix of 20 with no header behind it, a header that is not JSON, and valid JSON
  // that lacks "v".
  for (auto request :
       {uint32BigEndian(20), lengthPrefixed("{not json}"), lengthPrefixed(R"({"cmd":"ping"})")}) {
    RawConnection connection(socket());
    connection.send(request);
    // Ends the stream, so the helper waiting for the 20 announced bytes sees them cut off instead
    // of waiting on.
    connection.closeWriting();
    auto reply = connection.readToEnd();
    // A value that is empty means the helper closed without sending; no value would mean it kept
    // the connection open until the timeout.
    ASSERT_TRUE(reply.has_value());
    EXPECT_TRUE(reply->empty());
  }
  EXPECT_TRUE(waitForLogLine(log(), "[INFO] helper: ocr helper client error: connection closed"));
  EXPECT_TRUE(waitForLogLine(log(), "[INFO] helper: ocr helper client error: invalid frame: "));
}

TEST_F(RunningHelper, IdleConnectionsDoNotHoldUpOthers) {
  rlimit files{};
  ::getrlimit(RLIMIT_NOFILE, &files);
  if (files.rlim_cur < 1100) {
    // The soft limit may not exceed the hard one, hence the minimum: a hard limit of 1,048,576
    // gives 4096, one of 2048 gives 2048. This comes before start() because a running child would
    // not see the change.
    files.rlim_cur = std::min<rlim_t>(files.rlim_max, 4096);
    ::setrlimit(RLIMIT_NOFILE, &files);  // the helper inherits it
  }
  start();
  std::vector<std::unique_ptr<RawConnection>> idle;
  for (int i = 0; i < 500; ++i) {
    idle.push_back(std::make_unique<RawConnection>(socket()));
    ASSERT_TRUE(idle.back()->connected()) << i;
    if (i % 2) idle.back()->send({0, 0});  // half of them stop inside the length prefix
  }
  // `idle` is still in scope, so the 500 connections stay open while these pings are answered.
  for (int i = 0; i < 20; ++i) {
    auto reply = exchange(socket(), RequestHeader{.v = 2, .cmd = "ping"}, std::nullopt, 10s);
    ASSERT_TRUE(reply.has_value()) << localizedDescription(reply.error());
    EXPECT_TRUE(reply->ok);
  }
}

TEST_F(RunningHelper, ALowDescriptorLimitIsRaisedSoIdleClientsDoNotLockOthersOut) {
  // Started with a soft limit of 64 descriptors and a hard one of 4096: the helper raises
  // its own limit, so a hundred idle clients still leave room for a ping.
  HelperProcess::Options options{.executable = "/usr/bin/prlimit",
                                 .arguments = {"--nofile=64:4096", OSTREL_HELPER_PATH}};
  // start() takes no arguments, so the process is created here directly. prlimit replaces itself
  // with the helper, which keeps the same pid and is therefore what gets killed at the end.
  helper = std::make_unique<HelperProcess>(options);
  ASSERT_TRUE(waitForFile(home.dataHome() / "ostrel-dev/OCRHelper/ocr-helper.pid"));
  std::vector<std::unique_ptr<RawConnection>> idle;
  for (int i = 0; i < 100; ++i) {
    idle.push_back(std::make_unique<RawConnection>(socket()));
    ASSERT_TRUE(idle.back()->connected());
  }
  auto reply = exchange(socket(), RequestHeader{.v = 2, .cmd = "ping"}, std::nullopt, 10s);
  ASSERT_TRUE(reply.has_value()) << localizedDescription(reply.error());
  EXPECT_TRUE(reply->ok);
}

TEST_F(RunningHelper, PendingRecognitionDoesNotDelayPingAndOverrunGetsTheTimeoutReply) {
  start(OSTREL_HELPER_TEST_BUILD_PATH, "never");
  // Filler rather than a real image; its size has to equal the pngByteCount of 64 sent below.
  std::vector<std::uint8_t> png(64, 0x89);
  // exchange() blocks until its reply, so it runs on a second thread. The future's destructor
  // waits for that thread, which keeps the captured `png` valid even if an assertion leaves the
  // test early.
  auto recognition = std::async(std::launch::async, [&] {
    return exchange(socket(),
                    RequestHeader{.v = 2, .cmd = "recognize", .timeoutMs = 250, .pngByteCount = 64},
                    png, 30s);
  });
  std::this_thread::sleep_for(100ms);  // the recognition is now waiting inside the helper
  auto status = exchange(socket(), RequestHeader{.v = 2, .cmd = "ping"}, std::nullopt, 10s);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(status->ok);
  // A zero wait only asks whether the result is there. The ping is sent about 100 ms into a 250 ms
  // limit, so the recognition should still be pending when it returns.
  EXPECT_EQ(recognition.wait_for(0s), std::future_status::timeout)
      << "ping waited for the recognition";

  // The helper's own 250 ms limit is what ends this call; the client would wait 30 s.
  auto overrun = recognition.get();
  ASSERT_TRUE(overrun.has_value()) << localizedDescription(overrun.error());
  EXPECT_FALSE(overrun->ok);
  EXPECT_EQ(overrun->error, "timeout");
  EXPECT_EQ(overrun->errorDomain, "timeout");
  EXPECT_EQ(overrun->errorCode, 0);
  // The timeout reply still reports the helper's state but carries no recognition results.
  EXPECT_TRUE(overrun->ready.has_value() && overrun->state.has_value());
  EXPECT_FALSE(overrun->text || overrun->lineRects || overrun->recognizer ||
               overrun->accurateAttempts);
  EXPECT_TRUE(waitForLogLine(log(), "ocr helper recognition failed recognizer=none state="));
}

TEST_F(RunningHelper, EngineLimitAnswersOkWithTheTimeLimitError) {
  start(OSTREL_HELPER_TEST_BUILD_PATH, "stalled-recognizer");
  auto png = readBytes(fixturePath("dialog_prefs_light_a_1x.png"));
  auto reply = exchange(socket(),
                        RequestHeader{.v = 2,
                                      .cmd = "recognize",
                                      .timeoutMs = 300,
                                      .pngByteCount = static_cast<std::int64_t>(png.size())},
                        png, 30s);
  ASSERT_TRUE(reply.has_value()) << localizedDescription(reply.error());
  // Unlike the overrun in the previous test, this limit is reported with ok set to true, and only
  // the error domain and code tell that no text was found in time.
  EXPECT_TRUE(reply->ok);
  EXPECT_EQ(reply->errorDomain, std::string(FocusedWindowOCRService::ocrErrorDomain));
  EXPECT_EQ(reply->errorCode, 1);
  EXPECT_FALSE(reply->accurateAttempts.has_value());
  EXPECT_FALSE(reply->text.has_value());
  // The warm-up never finishes with a stalled recogniser: "prewarm" reports the warming state.
  auto prewarm = exchange(socket(), RequestHeader{.v = 2, .cmd = "prewarm"}, std::nullopt, 10s);
  ASSERT_TRUE(prewarm.has_value());
  // Comparing the whole encoded text also shows that no further field, such as an error, was set.
  EXPECT_EQ(encodeJSON(*prewarm).value(), R"({"v":2,"ok":true,"ready":false,"state":"warming"})");
  EXPECT_TRUE(waitForLogLine(
      log(),
      "ocr helper recognized chars=0 spatialLines=0 recognizer=none state=warming "
      "accurateAttempts=unknown errorDomain=FocusedWindowOCRService.OCRError errorCode=1"));
}

TEST_F(RunningHelper, PeerOfAnotherUserIsRefusedWithoutReply) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
  // Looked up before the fork, so the child only reads its copy of the entry.
  const passwd* nobody = ::getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  start();
  // Loosen the folders and the socket so that only the helper's own peer check stands between.
  for (auto path = socket().parent_path(); path != home.path().parent_path();
       path = path.parent_path()) {
    ::chmod(path.c_str(), 0755);
  }
  ::chmod(socket().c_str(), 0666);

  // Carries one character from the child back to the parent, since gtest results recorded in the
  // forked copy would be lost.
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  pid_t child = ::fork();
  if (child == 0) {
    ::close(pipeFds[0]);
    // The group changes first, because after setuid() the process no longer has the right to
    // change it. The child leaves through _exit() throughout, so its copy of the fixture is not
    // destroyed and does not kill the helper.
    if (::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0) ::_exit(3);
    RawConnection connection(socket());
    if (!connection.connected()) ::_exit(4);
    connection.send(lengthPrefixed(R"({"v":2,"cmd":"ping"})"));
    auto reply = connection.readToEnd(20s);
    // 'h' means the connection was still open after 20 s, 'e' that it closed empty, 'r' that bytes
    // came back.
    const char outcome = !reply ? 'h' : reply->empty() ? 'e' : 'r';
    ::write(pipeFds[1], &outcome, 1);
    ::_exit(0);
  }
  ::close(pipeFds[1]);
  // Stays 0 if the child exits before writing. The parent has closed its own write end, so the
  // read then returns at once instead of blocking.
  char outcome = 0;
  ::read(pipeFds[0], &outcome, 1);
  ::close(pipeFds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  // Exit status 3 means the user change failed and 4 that the connection failed; in both cases the
  // helper's peer check was not put to the test.
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0) << "could not connect as nobody";
  EXPECT_EQ(outcome, 'e') << "expected the connection closed without a reply";
  EXPECT_TRUE(waitForLogLine(
      log(), "[INFO] helper: ocr helper client error: peer uid " + std::to_string(nobody->pw_uid)));
  // The owner is still served.
  EXPECT_TRUE(
      exchange(socket(), RequestHeader{.v = 2, .cmd = "ping"}, std::nullopt, 10s).has_value());
}
