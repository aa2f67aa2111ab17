// The focused-window pipeline on a fake window system and a scripted remote recognizer:
// every outcome, its one log line, the helper's time budget, cancellation and the executor.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "CaptureLog.h"
#include "CaptureWork.h"
#include "FakeWindowSystem.h"
#include "FocusedWindowPipeline.h"
#include "ImageCodec.h"
#include "OstrelOCRCore/FocusedWindowCapture.h"
#include "ScriptedHook.h"
#include "TemporaryHome.h"
#include "WallClock.h"

namespace {

using namespace FocusedWindowOCRService;
using namespace std::chrono_literals;
using ostrel::testing::FakeWindowSystem;
using ostrel::testing::HookCalls;
using ostrel::testing::scriptedHook;

// The process ID shared by the fake frontmost application and its window; pid + 1 stands for some
// other process.
constexpr std::int32_t pid = 2718;

// A successful report: one line covering the whole image, one accurate attempt and no error.
RecognitionReport textReport(std::string text) {
  return RecognitionReport{
      FocusedWindowContext{std::move(text), {NormalizedRect{0, 0, 1, 1}}, Recognizer::accurate}, 1,
      std::nullopt, std::nullopt};
}

// The window system, the recognizer hook, the executor and the application identifier are set
// through free functions and outlast a single test. The fixture installs a fake desktop with one
// window of the frontmost application and puts the settings back afterwards.
class FocusedWindowPipeline : public ::testing::Test {
 protected:
  void SetUp() override {
    fake->frontmost = RunningApplication{pid, "Editor", "Editor"};
    fake->windows =
        std::vector<ShareableWindow>{ostrel::testing::fakeWindow(pid, {0, 0, 640, 400})};
    setWindowSystem(fake);
  }
  void TearDown() override {
    // Comes before the resets because a call that timed out or was cancelled can leave work
    // running that still uses the hook and the fake.
    waitForCaptureWork();
    setRemoteImageRecognizer({});
    setWindowSystem(nullptr);
    setMainThreadExecutor({});
    setRunningApplicationIdentifier("");
  }

  ostrel::testing::TemporaryHome home;
  // Shared with the pipeline, so a test can still change the fake's answers after it was
  // installed.
  std::shared_ptr<FakeWindowSystem> fake = std::make_shared<FakeWindowSystem>();
  std::shared_ptr<HookCalls> calls = std::make_shared<HookCalls>();
  // Log lines written since the last call.
  ostrel::testing::NewLogLines newLines;
};

TEST_F(FocusedWindowPipeline, ANonPositiveLimitSkipsEverything) {
  for (std::int64_t limit : {0, -5}) {
    EXPECT_FALSE(recognizeFocusedWindowContext(limit).get().has_value());
    EXPECT_EQ(newLines(), std::vector<std::string>{
                              "[DEBUG] tavik: focused-window OCR skipped - non-positive timeout=" +
                              std::to_string(limit) + "ms"});
  }
  // The limit is checked before the desktop is asked anything.
  EXPECT_EQ(fake->frontmostCalls, 0);
}

TEST_F(FocusedWindowPipeline, EachRefusalAndFailureEndsInNothingAndItsLine) {
  // Must not be reached in any of these cases; the call count at the end of the test proves it.
  setRemoteImageRecognizer(scriptedHook(textReport("never"), calls));
  struct Case {
    const char* name;
    std::function<void(FakeWindowSystem&)> arrange;
    std::vector<std::string> lines;
    // The default serves the last case, which names no ending of its own.
    CaptureEnding ending = CaptureEnding::failed;
  };
  // The log line and the ending can differ in what they tell. Without a display the line says
  // there is no frontmost app, while the ending is screenCaptureDenied. A missing permission with
  // an application in front writes two lines, the second being the one for no capturable window.
  const std::vector<Case> cases{
      {"no frontmost application",
       [](auto& s) { s.frontmost.reset(); },
       {"[DEBUG] tavik: focused-window OCR skipped - no frontmost app"},
       CaptureEnding::noFrontmostApp},
      {"no display at all",
       [](auto& s) {
         s.frontmost.reset();
         s.permitted = false;
       },
       {"[DEBUG] tavik: focused-window OCR skipped - no frontmost app"},
       CaptureEnding::screenCaptureDenied},
      {"this program is frontmost",
       [](auto&) { setRunningApplicationIdentifier("Editor"); },
       {"[DEBUG] tavik: focused-window OCR skipped - Ostrel is frontmost"},
       CaptureEnding::ownAppFrontmost},
      {"no screen-recording permission",
       [](auto& s) { s.permitted = false; },
       {"[INFO] tavik: focused-window OCR skipped - screen recording permission denied",
        "[INFO] tavik: focused-window OCR found no capturable window app=Editor"},
       CaptureEnding::screenCaptureDenied},
      {"no window of the process",
       [](auto& s) { s.windows = std::vector{ostrel::testing::fakeWindow(pid + 1)}; },
       {"[INFO] tavik: focused-window OCR found no capturable window app=Editor"},
       CaptureEnding::noWindow},
      {"the capture fails",
       [](auto& s) {
         s.capture = [](const ShareableWindow&, std::int64_t, std::int64_t) {
           return WindowSystemResult<std::optional<Bitmap>>(
               std::unexpected(errorCode(WindowCaptureError::windowUnavailable)));
         };
       },
       {"[INFO] tavik: focused-window OCR failed app=Editor recognizer=none "
        "accurateAttempts=unknown errorDomain=FocusedWindowOCRService.WindowCaptureError "
        "errorCode=1"}},
  };
  for (const auto& c : cases) {
    // A new fake per case keeps what one case arranges from reaching the next; the application and
    // window start as the fixture has them.
    auto system = std::make_shared<FakeWindowSystem>();
    system->frontmost = fake->frontmost;
    system->windows = fake->windows;
    c.arrange(*system);
    setWindowSystem(system);
    EXPECT_FALSE(recognizeFocusedWindowContext(5000).get().has_value()) << c.name;
    // newLines() returns what was written since its last call, so it has to be read between the
    // two runs for the second comparison to hold.
    EXPECT_EQ(newLines(), c.lines) << c.name;
    // The same call with its ending: the same line, and the ending names the cause.
    auto [context, outcome] = focusedWindowContextWithOutcome(5000);
    EXPECT_FALSE(context.has_value());
    EXPECT_EQ(newLines(), c.lines) << c.name;
    EXPECT_EQ(toString(outcome.ending), toString(c.ending)) << c.name;
    // One case declares Editor to be this program. Left in place, that would make the following
    // cases end as ownAppFrontmost.
    setRunningApplicationIdentifier("");
  }
  EXPECT_EQ(calls->count, 0);
}

TEST_F(FocusedWindowPipeline, TheEndingCarriesTheRecognitionPathAndItsError) {
  struct Case {
    const char* name;
    RecognitionReport report;
    std::chrono::milliseconds delay;
    CaptureEnding ending;
    std::optional<std::string> errorDomain;
  };
  // A report with neither text nor attempts, just the error domain and code of the helper's
  // client.
  const RecognitionReport unreachable{
      std::nullopt, std::nullopt, std::string(OstrelOCRHelperSupport::helperClientErrorDomain), 1};
  // An unreachable helper ends as noText, the same as a recognition that found nothing; the error
  // domain is what tells them apart.
  const Case cases[] = {
      {"text", textReport("Text"), 0ms, CaptureEnding::captured, std::nullopt},
      {"no text and no error", RecognitionReport{}, 0ms, CaptureEnding::noText, std::nullopt},
      {"the helper does not answer", unreachable, 0ms, CaptureEnding::noText,
       std::string(OstrelOCRHelperSupport::helperClientErrorDomain)},
      {"the time runs out", textReport("late"), 1500ms, CaptureEnding::timedOut,
       std::string("FocusedWindowOCRService.OCRError")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setRemoteImageRecognizer(scriptedHook(c.report, calls, c.delay));
    // Just the delayed case gets the short limit: 200 ms against a recognizer that takes 1500.
    auto [context, outcome] = focusedWindowContextWithOutcome(c.delay > 0ms ? 200 : 5000);
    EXPECT_EQ(context.has_value(), c.ending == CaptureEnding::captured);
    EXPECT_EQ(toString(outcome.ending), toString(c.ending));
    EXPECT_EQ(outcome.errorDomain, c.errorDomain);
    if (c.ending != CaptureEnding::timedOut) {
      EXPECT_EQ(outcome.path, "helper");
    }
    // Lets the late recognizer finish before the next case replaces the hook and uses the same
    // call record.
    waitForCaptureWork();
  }
}

TEST_F(FocusedWindowPipeline, TheSuccessLineCarriesTheReportAndTheContextIsPassedOnAsItIs) {
  // The logged image size follows from this: 320 x 200 points at scale 2 make 640 x 400 pixels.
  fake->info = {2.0f, WindowRect{0, 0, 320, 200}};
  // chars=12 counts characters and not bytes: 5 + 1 for the first line, 4 + 1 for the second with
  // é as one, and the final space. spatialLines=2 counts the rectangles that are present and
  // leaves out the empty one.
  const FocusedWindowContext context{
      "Zeile\ncafé\n ",
      {NormalizedRect{0, 0.8, 0.5, 0.1}, std::nullopt, NormalizedRect{0, 0.1, 0.2, 0.1}},
      std::nullopt};
  // An error in the report does not turn recognised text into a failure; it is just carried into
  // the line.
  setRemoteImageRecognizer(scriptedHook(RecognitionReport{context, 2, "Domain.X", 5}, calls));
  auto result = recognizeFocusedWindowContext(5000).get();
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(*result, context);
  auto lines = newLines();
  ASSERT_EQ(lines.size(), 1u);
  // The # and * stand for the timings and the recognition state, which differ between runs. The
  // state is compared separately below.
  EXPECT_TRUE(ostrel::testing::lineMatches(
      lines[0],
      "[INFO] tavik: focused-window OCR captured app=Editor chars=12 spatialLines=2 "
      "recognizer=unknown accurateAttempts=2 errorDomain=Domain.X errorCode=5 image=640x400 "
      "pointScale=2.00 path=helper captureMs=# recognitionMs=# totalMs=# visionState=*"))
      << lines[0];
  EXPECT_NE(lines[0].find(" visionState=" + std::string(toString(recognitionState()))),
            std::string::npos);
  // The helper got the capture as PNG with its scale.
  std::lock_guard lock(calls->mutex);
  EXPECT_EQ(calls->scale, 2.0);
  // Decoding the bytes again shows that the helper received the full pixel size.
  auto decoded = decodePNG(calls->png);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(decoded->width(), 640);
  EXPECT_EQ(decoded->height(), 400);
}

TEST_F(FocusedWindowPipeline, AReportWithoutTextIsTheNoTextLine) {
  struct Case {
    RecognitionReport report;
    std::optional<std::string> line;  // nothing: recognised
  };
  // An empty text counts as no text even when a context is present, and the line then says
  // recognizer=none although the report names one. Attempts and error are still taken from the
  // report. A single space is text and goes through.
  const std::vector<Case> cases{
      {RecognitionReport{FocusedWindowContext{"", {}, Recognizer::fast}, 3, "E", 9},
       "[INFO] tavik: focused-window OCR produced no text app=Editor path=helper recognizer=none "
       "accurateAttempts=3 errorDomain=E errorCode=9"},
      {RecognitionReport{},
       "[INFO] tavik: focused-window OCR produced no text app=Editor path=helper recognizer=none "
       "accurateAttempts=unknown errorDomain=none errorCode=0"},
      {textReport(" "), std::nullopt},
  };
  for (const auto& c : cases) {
    setRemoteImageRecognizer(scriptedHook(c.report, calls));
    auto result = recognizeFocusedWindowContext(5000).get();
    auto lines = newLines();
    ASSERT_EQ(lines.size(), 1u);
    if (c.line) {
      EXPECT_FALSE(result.has_value());
      EXPECT_EQ(lines[0], *c.line);
    } else {
      ASSERT_TRUE(result.has_value());
      EXPECT_EQ(result->text, " ");
      EXPECT_TRUE(
          lines[0].starts_with("[INFO] tavik: focused-window OCR captured app=Editor chars=1 "));
    }
  }
}

TEST_F(FocusedWindowPipeline, TheHelperGetsWhatIsLeftOfTheBudgetButAtLeast250Ms) {
  struct Case {
    std::chrono::milliseconds capture;
    std::int64_t helperTimeoutMs;
  };
  // The capture takes exactly as long as the case says on a clock of the test's own.
  std::atomic<std::chrono::system_clock::time_point> now{std::chrono::system_clock::now()};
  // This clock reads the local `now` by reference, so it must not stay installed longer than that
  // variable lives.
  setWallClock([&now] { return now.load(); });
  setRemoteImageRecognizer(scriptedHook(textReport("Text"), calls));
  // The helper gets the limit less the time used, with a floor of 250. Of 1000 ms, a capture of
  // 900 leaves 100, which is raised to 250; 300 leaves 700; 750 leaves exactly 250; 0 leaves all
  // 1000.
  for (const Case& c : {Case{900ms, 250}, Case{300ms, 700}, Case{750ms, 250}, Case{0ms, 1000}}) {
    SCOPED_TRACE(c.capture.count());
    fake->capture = [&](const ShareableWindow&, std::int64_t width, std::int64_t height) {
      // Moves the clock forward instead of sleeping, which makes the remaining time exact.
      now = now.load() + c.capture;
      return WindowSystemResult<std::optional<Bitmap>>(
          ostrel::testing::whiteBitmap(static_cast<int>(width), static_cast<int>(height)));
    };
    // Starts at the capture with a given target, so no frontmost lookup takes part in the budget.
    auto outcome = runCaptureAndOCR(Target{pid, "Editor"}, 1000, {});
    ASSERT_TRUE(outcome.has_value() && outcome->has_value());
    std::lock_guard lock(calls->mutex);
    EXPECT_EQ(calls->timeoutMs, c.helperTimeoutMs);
  }
  setWallClock({});
}

TEST_F(FocusedWindowPipeline, TheLimitEndsASlowRecognition) {
  setRemoteImageRecognizer(scriptedHook(textReport("late"), calls, 1500ms));
  EXPECT_FALSE(recognizeFocusedWindowContext(200).get().has_value());
  EXPECT_FALSE(calls->finished);  // answered before the recognizer was done
  // The line says errorDomain=timeout, while the outcome of a timed-out call carries the domain
  // FocusedWindowOCRService.OCRError.
  EXPECT_EQ(newLines(), std::vector<std::string>{
                            "[INFO] tavik: focused-window OCR timed out app=Editor timeout=200ms "
                            "recognizer=none accurateAttempts=unknown errorDomain=timeout "
                            "errorCode=0"});
  // Without this wait the check for further lines would run before the late report has arrived.
  waitForCaptureWork();
  EXPECT_TRUE(newLines().empty());  // the late report is dropped without a line
}

TEST_F(FocusedWindowPipeline, CancellationEndsTheCallWithTheDebugLine) {
  const std::string cancelled =
      "[DEBUG] tavik: focused-window OCR cancelled app=Editor recognizer=none "
      "accurateAttempts=unknown errorDomain=cancelled errorCode=0";
  {
    // While the recognizer runs.
    setRemoteImageRecognizer(scriptedHook(textReport("late"), calls, 1500ms));
    std::stop_source stop;
    // The limit of 10 seconds is far beyond the recognizer's delay, so the early end can just come
    // from the stop request. The loop below waits until the recognizer has really been called.
    auto pending = recognizeFocusedWindowContext(10000, stop.get_token());
    while (calls->count == 0) std::this_thread::sleep_for(5ms);
    stop.request_stop();
    EXPECT_FALSE(pending.get().has_value());
    EXPECT_EQ(newLines(), std::vector<std::string>{cancelled});
  }
  {
    // During the capture: no recognition starts.
    auto hookCalls = std::make_shared<HookCalls>();
    // Uses its own record: `calls` already holds the call from the first half, whose recognizer
    // may still be running.
    setRemoteImageRecognizer(scriptedHook(textReport("never"), hookCalls));
    std::stop_source stop;
    fake->capture = [&](const ShareableWindow&, std::int64_t width, std::int64_t height) {
      // The capture still returns a good bitmap after the stop, so nothing but the stop request
      // can keep recognition from starting.
      stop.request_stop();
      return WindowSystemResult<std::optional<Bitmap>>(
          ostrel::testing::whiteBitmap(static_cast<int>(width), static_cast<int>(height)));
    };
    EXPECT_FALSE(recognizeFocusedWindowContext(10000, stop.get_token()).get().has_value());
    // A cancelled call can return before its capture work is done, so a count of zero means
    // something just after this wait.
    waitForCaptureWork();
    EXPECT_EQ(hookCalls->count, 0);
    EXPECT_EQ(newLines(), std::vector<std::string>{cancelled});
  }
}

TEST_F(FocusedWindowPipeline, TheFrontmostLookupRunsOnTheMainThreadExecutor) {
  setRemoteImageRecognizer(scriptedHook(textReport("Text"), calls));
  std::mutex mutex;
  std::condition_variable wake;
  std::vector<std::function<void()>> jobs;
  // Queues the job without running it, which leaves the call pending until this test runs the
  // lookup itself.
  setMainThreadExecutor([&](std::function<void()> job) {
    std::lock_guard lock(mutex);
    jobs.push_back(std::move(job));
    wake.notify_one();
  });
  auto pending = recognizeFocusedWindowText(5000);
  {
    // This test's thread plays the main thread: it runs the one job posted to it.
    std::unique_lock lock(mutex);
    // The predicate covers a job that was posted before this thread began to wait.
    wake.wait(lock, [&] { return !jobs.empty(); });
    auto job = std::move(jobs.front());
    // The job runs without the mutex held, since the executor takes the same mutex whenever
    // something is posted.
    lock.unlock();
    job();
  }
  EXPECT_EQ(pending.get(), std::optional<std::string>("Text"));
  // The fake notes the thread that asked it, which must be the one that ran the job.
  EXPECT_EQ(fake->frontmostThread, std::this_thread::get_id());
}

// A main-thread executor that drops the lookup job unrun: the call still ends, with nothing.
TEST_F(FocusedWindowPipeline, ALookupTheExecutorDropsEndsTheCallWithNothing) {
  // The job is destroyed without being run, so the pipeline has to notice that no answer can come
  // any more.
  setMainThreadExecutor([](std::function<void()>) {});
  EXPECT_FALSE(recognizeFocusedWindowContext(5000).get().has_value());
  EXPECT_EQ(fake->frontmostCalls, 0);
}

// The desktop's answers are waited for within the call: the lookup and the capture are handed
// the call's deadline and its stop request, which a cancellation reaches at once.
TEST_F(FocusedWindowPipeline, TheWindowSystemWaitsWithinTheCallsLimitAndStop) {
  setRemoteImageRecognizer(scriptedHook(textReport("never"), calls));
  std::stop_source stop;
  bool captureSawTheStop = false;
  fake->capture = [&](const ShareableWindow&, std::int64_t width, std::int64_t height) {
    stop.request_stop();
    // Reads the stop token handed to the capture right after the request, while the capture is
    // still going on.
    captureSawTheStop = fake->captureBudget().stop.stop_requested();
    return WindowSystemResult<std::optional<Bitmap>>(
        ostrel::testing::whiteBitmap(static_cast<int>(width), static_cast<int>(height)));
  };
  // The call computes its deadline at some moment between `before` and `after`, so the deadline
  // must lie between those two times plus the 5000 ms limit.
  const auto before = ostrel::BootClock::now();
  EXPECT_FALSE(recognizeFocusedWindowContext(5000, stop.get_token()).get().has_value());
  // The flag is set during the capture, so it may be read just after that work has ended.
  waitForCaptureWork();
  const auto after = ostrel::BootClock::now();
  EXPECT_TRUE(captureSawTheStop);
  EXPECT_TRUE(fake->lookupBudget().stop.stop_requested());
  for (const WindowSystemBudget& budget : {fake->lookupBudget(), fake->captureBudget()}) {
    EXPECT_GE(budget.deadline, before + 5000ms);
    EXPECT_LE(budget.deadline, after + 5000ms);
  }
}

TEST_F(FocusedWindowPipeline, ConcurrentCallsEachGetTheirOwnAnswerAndLine) {
  setRemoteImageRecognizer(scriptedHook(textReport("Shared"), calls, 20ms));
  std::vector<std::future<std::optional<std::string>>> pending;
  for (int i = 0; i < 8; ++i) pending.push_back(recognizeFocusedWindowText(5000));
  // One of them is cancelled at once; the others are unaffected.
  std::stop_source stop;
  stop.request_stop();
  // The token is already stopped when the call begins, and the call still has to write its
  // cancelled line with the application's name.
  auto cancelled = recognizeFocusedWindowContext(5000, stop.get_token());
  for (auto& text : pending) EXPECT_EQ(text.get(), std::optional<std::string>("Shared"));
  EXPECT_FALSE(cancelled.get().has_value());
  waitForCaptureWork();
  auto lines = newLines();
  // Matches a part of the line because the timings in the rest vary.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const auto& line) {
                            return line.find("OCR captured app=Editor") != std::string::npos;
                          }),
            8);
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const auto& line) {
                            return line.find("OCR cancelled app=Editor") != std::string::npos;
                          }),
            1);
  // Eight captured and one cancelled: no call wrote a second line.
  EXPECT_EQ(lines.size(), 9u);
}

TEST_F(FocusedWindowPipeline, WithoutTheHookTheWindowIsRecognisedHere) {
  // The fixture installs no remote recognizer, so the image goes to this recognizer within the
  // process, and the line says path=local.
  setTextRecognizer(std::make_shared<ostrel::testing::ScriptedTextRecognizer>("Hello there"));
  auto result = recognizeFocusedWindowContext(10000).get();
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->text, "Hello there");
  auto lines = newLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find(" path=local "), std::string::npos) << lines[0];
  // The fake's default scale is 1, so the 640 x 400 window gives an image of the same size.
  EXPECT_NE(lines[0].find(" image=640x400 pointScale=1.00 "), std::string::npos) << lines[0];
}

}  // namespace
