// The Vireth capture on a fake window system and a scripted remote recognizer: the record,
// its summary line, and every way recognition or capture can end.
#include <gtest/gtest.h>

#include <thread>

#include "CaptureLog.h"
#include "CaptureWork.h"
#include "FakeWindowSystem.h"
#include "ImageCodec.h"
#include "OstrelOCRCore/FocusedWindowCapture.h"
#include "ScriptedHook.h"
#include "TemporaryHome.h"

namespace {

using namespace FocusedWindowOCRService;
using namespace std::chrono_literals;
using ostrel::testing::FakeWindowSystem;
using ostrel::testing::HookCalls;
using ostrel::testing::scriptedHook;

// Owner of the fake window set up below; the tests pass the same number to the capture, so the
// lookup has a window to find.
constexpr std::int32_t pid = 1618;

// Puts a fake window system behind the capture for each test. A test then installs its own remote
// recognizer, runs captureVirethWindowContext to its end, and compares the returned record with
// the log lines written meanwhile. The window system and the recognizer are set through free
// functions and not passed to the capture, so whatever a test installs stays in force until
// TearDown clears it.
class VirethCapture : public ::testing::Test {
 protected:
  void SetUp() override {
    // The window measures 300 x 100 points and the content scale below is 2, so its size in pixels
    // works out at 600 x 200. The fake capture returns 333 x 111 whatever it is asked for, which
    // makes a record that repeats the computed size stand out.
    fake->windows =
        std::vector<ShareableWindow>{ostrel::testing::fakeWindow(pid, {0, 0, 300, 100})};
    fake->info = {2.0f, std::nullopt};
    // The window system hands back another size than asked for; the record reports this one.
    fake->capture = [](const ShareableWindow&, std::int64_t, std::int64_t) {
      return WindowSystemResult<std::optional<Bitmap>>(ostrel::testing::whiteBitmap(333, 111));
    };
    setWindowSystem(fake);
  }
  void TearDown() override {
    // Waiting comes first: a recognition that outlived its time limit may still be running, and it
    // must not meet a recognizer or window system that has been taken away. Only then are both
    // reset.
    waitForCaptureWork();
    setRemoteImageRecognizer({});
    setWindowSystem(nullptr);
  }

  // Declared first, so it is set up before the other members and destroyed after them.
  ostrel::testing::TemporaryHome home;
  std::shared_ptr<FakeWindowSystem> fake = std::make_shared<FakeWindowSystem>();
  // Shared between the test and the scripted recognizer, which records its calls here. Shared
  // ownership keeps the record alive for as long as either side holds it.
  std::shared_ptr<HookCalls> calls = std::make_shared<HookCalls>();
  // Log lines written since the last call.
  ostrel::testing::NewLogLines newLines;
};

TEST_F(VirethCapture, ReturnsThePngItsSizeScaleTimeAndText) {
  setRemoteImageRecognizer(
      scriptedHook(RecognitionReport{FocusedWindowContext{"Hello", {}, Recognizer::accurate}, 1,
                                     std::nullopt, std::nullopt},
                   calls));
  // The two clock readings bracket the call, so capturedAt can be checked without knowing its
  // exact value. It has to be the system clock on both sides for the comparison to mean anything.
  const auto before = std::chrono::system_clock::now();
  auto capture = captureVirethWindowContext(pid, "Mail", 100).get();
  const auto after = std::chrono::system_clock::now();
  ASSERT_TRUE(capture.has_value());
  EXPECT_EQ(capture->pixelWidth, 333);
  EXPECT_EQ(capture->pixelHeight, 111);
  EXPECT_EQ(capture->pointPixelScale, 2.0);
  EXPECT_GE(capture->capturedAt, before);
  EXPECT_LE(capture->capturedAt, after);
  EXPECT_EQ(capture->ocrText, std::optional<std::string>("Hello"));
  // Decoding the bytes shows that the size fields describe the PNG itself and not just the bitmap
  // it was made from.
  auto decoded = decodePNG(capture->pngData);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(decoded->width(), 333);
  EXPECT_EQ(decoded->height(), 111);
  {
    // The helper is given the whole limit, without a floor.
    std::lock_guard lock(calls->mutex);
    EXPECT_EQ(calls->timeoutMs, 100);
    // The recognizer gets the very bytes the caller receives; the image is not encoded differently
    // for it.
    EXPECT_EQ(calls->png, capture->pngData);
  }
  auto lines = newLines();
  ASSERT_EQ(lines.size(), 1u);
  // The byte count is taken from the record, as it depends on the encoder. ocrChars=5 is the
  // length of "Hello", and # stands for the elapsed time, which differs from run to run.
  EXPECT_TRUE(ostrel::testing::lineMatches(
      lines[0], "[INFO] vireth: Vireth Context captured app=Mail image=333x111 pngBytes=" +
                    std::to_string(capture->pngData.size()) +
                    " ocrChars=5 recognizer=accurate accurateAttempts=1 errorDomain=none "
                    "errorCode=0 elapsedMs=#"))
      << lines[0];
}

// An empty text and a missing context both log ocrChars=0 but differ in the record: the first
// gives an empty string, the second no value. The attempts differ in the same way, 2 when the
// report carries a count and "unknown" when it has none.
TEST_F(VirethCapture, TheReportDecidesTheTextAndTheSummary) {
  struct Case {
    const char* name;
    RecognitionReport report;
    std::optional<std::string> text;
    std::string summary;  // after "pngBytes=N "
  };
  const std::vector<Case> cases{
      {"empty text",
       RecognitionReport{FocusedWindowContext{"", {}, std::nullopt}, 2, std::nullopt, std::nullopt},
       "", "ocrChars=0 recognizer=none accurateAttempts=2 errorDomain=none errorCode=0"},
      {"no context but an error", RecognitionReport{std::nullopt, std::nullopt, "Poison", 4},
       std::nullopt,
       "ocrChars=0 recognizer=none accurateAttempts=unknown errorDomain=Poison errorCode=4"},
  };
  for (const auto& c : cases) {
    // Replaces the previous round's recognizer; no capture is under way here, since each round
    // waits for its result.
    setRemoteImageRecognizer(scriptedHook(c.report, calls));
    auto capture = captureVirethWindowContext(pid, "Mail", 1000).get();
    ASSERT_TRUE(capture.has_value()) << c.name;
    EXPECT_EQ(capture->ocrText, c.text) << c.name;
    // Reading the lines in every round also uses them up, so the count of one holds for the second
    // case too.
    auto lines = newLines();
    ASSERT_EQ(lines.size(), 1u) << c.name;
    // The summary is matched together with the fields on either side of it, so an extra field
    // between pngBytes and elapsedMs would fail the test.
    EXPECT_NE(lines[0].find(" pngBytes=" + std::to_string(capture->pngData.size()) + " " +
                            c.summary + " elapsedMs="),
              std::string::npos)
        << lines[0];
  }
}

TEST_F(VirethCapture, ATimedOutRecognitionStillReturnsTheImage) {
  // The answer would come after 1500 ms against a limit of 100 ms, so the limit decides the
  // outcome.
  setRemoteImageRecognizer(scriptedHook(RecognitionReport{}, calls, 1500ms));
  auto capture = captureVirethWindowContext(pid, "Mail", 100).get();
  ASSERT_TRUE(capture.has_value());
  EXPECT_FALSE(capture->ocrText.has_value());
  EXPECT_FALSE(capture->pngData.empty());
  auto lines = newLines();
  // Two lines are due: one for the timeout, then the usual summary. The timeout is named as an
  // error only in the first; the summary says errorDomain=none because no report arrived to carry
  // an error.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0],
            "[INFO] vireth: Vireth Context OCR timed out app=Mail timeout=100ms recognizer=none "
            "accurateAttempts=unknown errorDomain=timeout errorCode=0");
  EXPECT_NE(lines[1].find("ocrChars=0 recognizer=none accurateAttempts=unknown errorDomain=none "
                          "errorCode=0 elapsedMs="),
            std::string::npos)
      << lines[1];
}

TEST_F(VirethCapture, AFailedRecognitionStillReturnsTheImage) {
  // A recognizer whose answer never comes: its promise is dropped.
  setRemoteImageRecognizer([](std::vector<std::uint8_t>, double, std::int64_t) {
    // The promise is a temporary that dies as the lambda returns. Its future then becomes ready
    // with a broken_promise error, so get() throws at once and the time limit plays no part.
    return std::promise<RecognitionReport>().get_future();
  });
  auto capture = captureVirethWindowContext(pid, "Mail", 1000).get();
  ASSERT_TRUE(capture.has_value());
  EXPECT_FALSE(capture->ocrText.has_value());
  auto lines = newLines();
  ASSERT_EQ(lines.size(), 2u);
  // The domain and code come from the standard library's exception, so they are matched by shape
  // and not by value.
  EXPECT_TRUE(ostrel::testing::lineMatches(lines[0],
                                           "[INFO] vireth: Vireth Context OCR failed app=Mail "
                                           "recognizer=none accurateAttempts=unknown "
                                           "errorDomain=* errorCode=#"))
      << lines[0];
  EXPECT_NE(lines[1].find("Vireth Context captured app=Mail image=333x111"), std::string::npos);
}

TEST_F(VirethCapture, CancellationWhileRecognisingGivesNothingAndOnlyTheDebugLine) {
  setRemoteImageRecognizer(scriptedHook(RecognitionReport{}, calls, 1500ms));
  std::stop_source stop;
  // The limit of 10000 ms is far above the recognizer's 1500 ms, so a timeout cannot be what ends
  // this capture.
  auto pending = captureVirethWindowContext(pid, "Mail", 10000, stop.get_token());
  while (calls->count == 0) std::this_thread::sleep_for(5ms);
  // Requested only after the recognizer has been called, which puts the stop in the recognition
  // step, when the image already exists. Even so, no record is returned, unlike after a timeout or
  // a failure.
  stop.request_stop();
  EXPECT_FALSE(pending.get().has_value());
  EXPECT_EQ(newLines(),
            std::vector<std::string>{"[DEBUG] vireth: Vireth Context capture cancelled app=Mail"});
}

// Each case breaks one step before recognition and lists the complete log it should leave. A
// refused permission leaves two lines, one from the shared window lookup and one from this
// capture.
TEST_F(VirethCapture, NoWindowNoPermissionOrAFailedCaptureGiveNothing) {
  setRemoteImageRecognizer(scriptedHook(RecognitionReport{}, calls));
  struct Case {
    const char* name;
    std::function<void(FakeWindowSystem&)> arrange;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases{
      {"no permission",
       [](auto& s) { s.permitted = false; },
       {"[INFO] tavik: focused-window OCR skipped - screen recording permission denied",
        "[INFO] vireth: Vireth Context found no capturable window app=Mail"}},
      {"no window",
       [](auto& s) { s.windows = std::vector<ShareableWindow>{}; },
       {"[INFO] vireth: Vireth Context found no capturable window app=Mail"}},
      {"the capture fails",
       [](auto& s) {
         s.capture = [](const ShareableWindow&, std::int64_t, std::int64_t) {
           return WindowSystemResult<std::optional<Bitmap>>(
               std::unexpected(errorCode(WindowCaptureError::captureFailed)));
         };
       },
       {"[INFO] vireth: Vireth Context capture failed app=Mail error=the window system refused "
        "the capture"}},
  };
  for (const auto& c : cases) {
    // A new fake for every case, so that one arrangement does not carry over into the next. It
    // starts with the fixture's window list, which the "no window" case then empties.
    auto system = std::make_shared<FakeWindowSystem>();
    system->windows = fake->windows;
    c.arrange(*system);
    setWindowSystem(system);
    EXPECT_FALSE(captureVirethWindowContext(pid, "Mail", 1000).get().has_value()) << c.name;
    EXPECT_EQ(newLines(), c.lines) << c.name;
  }
  // Checked once after the loop: in none of the cases was the recognizer called, as there was
  // never an image to give it.
  EXPECT_EQ(calls->count, 0);
}

}  // namespace
