/*
 * Drives OCRHelperSocketServer::process directly, without a socket, and compares the encoded JSON
 * replies and log lines with exact text. The fixture's FakeEngine stands behind the server: a test
 * sets its state, error and report, calls process, then looks at what the engine was asked. With
 * no report set, the fake hands out a future that stays pending, which is how the timeout path is
 * reached. Field order in the expected strings matters, since they are compared as a whole.
 */
#include <gtest/gtest.h>

#include <mutex>

#include "OCRHelperSocketServer.h"
#include "OstrelOCRCore/OCRLog.h"
#include "TemporaryHome.h"

using namespace OstrelOCRHelperSupport;
using namespace FocusedWindowOCRService;

namespace {

// An engine whose answers the test chooses, recording what it was asked.
struct FakeEngine {
  // Guards calls and unanswered inside the recognition callback. The tests read both without it,
  // after process has returned.
  std::mutex mutex;
  RecognitionState state = RecognitionState::warming;
  std::optional<std::string> domain;
  std::optional<std::int64_t> code;
  int prewarmCalls = 0;
  std::optional<RecognitionReport> report;  // nothing: never answers
  std::vector<std::pair<double, std::int64_t>> calls;
  // Holds the promises of pending requests. Destroying one would make its future ready with a
  // broken-promise error, and the server would no longer see an engine that stays silent.
  std::vector<std::promise<RecognitionReport>> unanswered;

  // The callbacks capture this, so the fake must outlive the server. It does here: the fake is a
  // fixture member and each server is a local of the test body.
  RecognitionEngine engine() {
    return {
        .startPrewarming = [this] { ++prewarmCalls; },
        .isVisionReady = [this] { return state == RecognitionState::accurateReady; },
        .recognitionState = [this] { return state; },
        .recognitionErrorDomain = [this] { return domain; },
        .recognitionErrorCode = [this] { return code; },
        .recognizeEncodedImageReport =
            [this](std::vector<std::uint8_t>, double scale, std::int64_t timeoutMs, std::string) {
              std::lock_guard lock(mutex);
              calls.emplace_back(scale, timeoutMs);
              std::promise<RecognitionReport> promise;
              auto future = promise.get_future();
              if (report)
                promise.set_value(*report);
              else
                unanswered.push_back(std::move(promise));
              return future;
            },
    };
  }
};

// value() throws if the encoding fails, so the test fails there rather than comparing an empty
// string.
std::string json(const Response& response) {
  return encodeJSON(response).value();
}

// Not a real image. The fake ignores the bytes, so they only have to be present and not empty.
std::vector<std::uint8_t> somePNG() {
  return {1, 2, 3};
}

class RequestDispatch : public ::testing::Test {
 protected:
  std::string logText() {
    // Drains first, so that lines still queued are in the file before it is read.
    OCRLog::logger().drain();
    return ostrel::testing::readFile(OCRLog::logger().fileURL());
  }
  ostrel::testing::TemporaryHome home;
  FakeEngine fake;
};

}  // namespace

TEST_F(RequestDispatch, StatusCommandsReportReadinessAndOnlyPrewarmStartsTheWarmUp) {
  OCRHelperSocketServer server(ostrel::Channel::development, fake.engine());
  EXPECT_EQ(json(server.process({.v = 2, .cmd = "ping"}, std::nullopt)),
            R"({"v":2,"ok":true,"ready":false,"state":"warming"})");
  EXPECT_EQ(fake.prewarmCalls, 0);
  // An image sent along with prewarm makes no difference to the reply.
  EXPECT_EQ(json(server.process({.v = 2, .cmd = "prewarm"}, somePNG())),
            R"({"v":2,"ok":true,"ready":false,"state":"warming"})");
  EXPECT_EQ(fake.prewarmCalls, 1);

  // A poisoned engine still answers ok, with the error's domain and code added to the reply.
  fake.state = RecognitionState::poisoned;
  fake.domain = "Tesseract";
  fake.code = 1;
  EXPECT_EQ(
      json(server.process({.v = 2, .cmd = "ready"}, std::nullopt)),
      R"({"v":2,"ok":true,"errorDomain":"Tesseract","errorCode":1,"ready":false,"state":"poisoned"})");
}

TEST_F(RequestDispatch, UnknownCommandsAndMissingImage) {
  OCRHelperSocketServer server(ostrel::Channel::development, fake.engine());
  // Commands match exactly: other case, a trailing blank, an empty name and another spelling are
  // all unknown.
  for (const char* cmd : {"PING", "ping ", "", "recognise"}) {
    EXPECT_EQ(json(server.process({.v = 2, .cmd = cmd}, std::nullopt)),
              R"({"v":2,"ok":false,"error":"unknown_cmd"})")
        << cmd;
  }
  // An absent image and an empty one get the same reply, and neither reaches the engine.
  for (auto png : {std::optional<std::vector<std::uint8_t>>{},
                   std::optional<std::vector<std::uint8_t>>{std::vector<std::uint8_t>{}}}) {
    EXPECT_EQ(json(server.process({.v = 2, .cmd = "recognize"}, png)),
              R"({"v":2,"ok":false,"error":"missing_png"})");
  }
  EXPECT_TRUE(fake.calls.empty());
}

TEST_F(RequestDispatch, TimeLimitAndScaleDefaultsAndClamping) {
  fake.report = RecognitionReport{.accurateAttempts = 0};
  OCRHelperSocketServer server(ostrel::Channel::development, fake.engine());
  struct Row {
    std::optional<std::int64_t> timeoutMs;
    std::optional<double> scale;
    std::int64_t engineLimit;
    double engineScale;
  };
  // Without values the engine gets 8000 ms and scale 2.0. Limits below 250 are raised to it, so 0
  // and -5 both arrive as 250 while 251 passes unchanged. The scales given, 0.5 to 3.0, arrive as
  // they are.
  for (const Row& row :
       {Row{std::nullopt, std::nullopt, 8000, 2.0}, Row{0, 1.0, 250, 1.0}, Row{-5, 0.5, 250, 0.5},
        Row{250, 3.0, 250, 3.0}, Row{251, std::nullopt, 251, 2.0}}) {
    // Emptied for each row, so that calls[0] below belongs to this row.
    fake.calls.clear();
    server.process(
        {.v = 2, .cmd = "recognize", .timeoutMs = row.timeoutMs, .pointPixelScale = row.scale},
        somePNG());
    ASSERT_EQ(fake.calls.size(), 1u);
    EXPECT_EQ(fake.calls[0].second, row.engineLimit);
    EXPECT_EQ(fake.calls[0].first, row.engineScale);
  }
}

TEST_F(RequestDispatch, RecognizedTextRepliesAndLogLines) {
  fake.state = RecognitionState::accurateReady;
  // Three lines of text with three entries in lineRects. The middle line has no rectangle, so it
  // becomes null in the reply and spatialLines counts 2.
  fake.report = RecognitionReport{
      .context = FocusedWindowContext{.text = "Héllo 👍🏽\nb\nc",
                                      .lineRects = {NormalizedRect{0, 0.5, 0.5, 0.25}, std::nullopt,
                                                    NormalizedRect{0, 0, 1, 0.125}},
                                      .recognizer = Recognizer::accurate},
      .accurateAttempts = 2};
  OCRHelperSocketServer server(ostrel::Channel::development, fake.engine());
  EXPECT_EQ(
      json(server.process({.v = 2, .cmd = "recognize"}, somePNG())),
      R"({"v":2,"ok":true,"text":"Héllo 👍🏽\nb\nc","lineRects":[{"x":0.0,"y":0.5,"width":0.5,"height":0.25},null,)"
      R"({"x":0.0,"y":0.0,"width":1.0,"height":0.125}],"recognizer":"accurate","accurateAttempts":2,"ready":true,"state":"accurateReady"})");
  // chars counts characters as a reader sees them, not bytes or code points: 5 for the word, 1
  // blank, 1 for the thumb with its skin tone, then two line breaks and two letters make 11.
  EXPECT_NE(logText().find(
                "[INFO] helper: ocr helper recognized chars=11 spatialLines=2 recognizer=accurate "
                "state=accurateReady accurateAttempts=2 errorDomain=none errorCode=0\n"),
            std::string::npos)
      << logText();
}

TEST_F(RequestDispatch, EmptyTextWithAnErrorIsStillOk) {
  fake.state = RecognitionState::poisoned;
  fake.report = RecognitionReport{.context = FocusedWindowContext{.text = ""},
                                  .errorDomain = std::string(ocrErrorDomain),
                                  .errorCode = 1};
  OCRHelperSocketServer server(ostrel::Channel::development, fake.engine());
  // Empty text is left out of the reply altogether, as are the rectangles, the recogniser and the
  // attempts that the report doesn't set.
  EXPECT_EQ(
      json(server.process({.v = 2, .cmd = "recognize"}, somePNG())),
      R"({"v":2,"ok":true,"errorDomain":"FocusedWindowOCRService.OCRError","errorCode":1,"ready":false,"state":"poisoned"})");
  EXPECT_NE(
      logText().find(
          "ocr helper recognized chars=0 spatialLines=0 recognizer=none state=poisoned "
          "accurateAttempts=unknown errorDomain=FocusedWindowOCRService.OCRError errorCode=1"),
      std::string::npos)
      << logText();
}

TEST_F(RequestDispatch, EngineThatNeverAnswersGetsTheTimeoutReplyAfterLimitPlusTwoSeconds) {
  OCRHelperSocketServer server(ostrel::Channel::development, fake.engine());
  auto start = std::chrono::steady_clock::now();
  // The 10 ms asked for are raised to 250, and the server waits two seconds beyond the limit,
  // hence the 2250 ms below. Only a lower bound is checked, so a slow machine can't fail it.
  Response response = server.process({.v = 2, .cmd = "recognize", .timeoutMs = 10}, somePNG());
  auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(
      json(response),
      R"({"v":2,"ok":false,"errorDomain":"timeout","errorCode":0,"ready":false,"state":"warming","error":"timeout"})");
  EXPECT_GE(waited, std::chrono::milliseconds(2250));
  EXPECT_NE(logText().find("ocr helper recognition failed recognizer=none state=warming "
                           "accurateAttempts=unknown errorDomain=timeout errorCode=0"),
            std::string::npos);
  // A late answer has nowhere to go and changes nothing.
  fake.unanswered.front().set_value(RecognitionReport{});
}
