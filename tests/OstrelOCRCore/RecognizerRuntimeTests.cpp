/*
 * Drives the recogniser's life cycle through a fake: warming at first, then accurateReady after a
 * good warm-up or poisoned after a failure. An attempt passes through observations, which picks
 * the accurate or the fast level by that state and reports the level used, the accurate attempts
 * and the last error. The tests script the fake's results, run the warm-up or an attempt, and
 * compare the state, the fake's call counts and the engine log. The state belongs to the process,
 * so each fixture test relies on starting in a fresh one. The TextRequests tests need no such
 * state and check how compute devices are chosen.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "EngineTestSupport.h"
#include "FakeTextRecognizer.h"
#include "TextRequests.h"

using namespace FocusedWindowOCRService;
using namespace FocusedWindowOCRService::testing;

namespace {

// The log check in AFailingAccuratePassPoisonsTheLevelOnce spells out this domain and code, so the
// two must change together.
const OCRErrorCode recognizerFailure{"org.tesseract.Error", 3};

Bitmap smallBitmap() {
  return *Bitmap::make(40, 20);
}

class RecognizerRuntime : public ::testing::Test {
 protected:
  ostrel::testing::TemporaryHome home;
  std::shared_ptr<FakeTextRecognizer> fake = FakeTextRecognizer::install();

  OCRAttempt<Observations> attempt(std::optional<Deadline> deadline = std::nullopt) {
    // Named so that the pixels outlive the whole call that works on a region of them.
    const Bitmap bitmap = smallBitmap();
    return observations({BitmapRegion::whole(bitmap), 1.0}, deadline);
  }
  // Leaves one accurate call on the fake's count, which later expectations include. A failed
  // ASSERT here ends only this helper, and the calling test goes on. Set a failing accurate result
  // after this call, or the warm-up itself would poison the level.
  void warmUp() {
    runPrewarmingToEnd();
    ASSERT_EQ(recognitionState(), RecognitionState::accurateReady);
  }
};

}  // namespace

// Holds only while nothing in the same process has started the warm-up before.
TEST_F(RecognizerRuntime, StartsWarmingWithoutAnError) {
  EXPECT_FALSE(isVisionReady());
  EXPECT_EQ(recognitionState(), RecognitionState::warming);
  EXPECT_EQ(recognitionErrorDomain(), std::nullopt);
  EXPECT_EQ(recognitionErrorCode(), std::nullopt);
}

TEST_F(RecognizerRuntime, WarmUpRecognisesThePrewarmImageAndBecomesReady) {
  fake->setResult(RecognitionLevel::accurate, std::vector{fakeObservation("Ostrel clear text")});
  runPrewarmingToEnd();

  EXPECT_TRUE(isVisionReady());
  EXPECT_EQ(recognitionState(), RecognitionState::accurateReady);
  EXPECT_EQ(recognitionErrorDomain(), std::nullopt);
  // The single warm-up call shows what the accurate level gets: a 640 x 384 image, language
  // correction on, and one device for each of two stages, the second on the CPU. It also has to
  // run off the test's thread.
  const auto calls = fake->calls(RecognitionLevel::accurate);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].width, 640);
  EXPECT_EQ(calls[0].height, 384);
  EXPECT_TRUE(calls[0].request.usesLanguageCorrection);
  EXPECT_FALSE(calls[0].request.usesCPUOnly);
  ASSERT_EQ(calls[0].request.computeDevices.size(), 2u);
  EXPECT_EQ(calls[0].request.computeDevices[0].first, "layoutAnalysis");
  EXPECT_EQ(calls[0].request.computeDevices[1].second.kind, ComputeDeviceKind::cpu);
  EXPECT_NE(calls[0].thread, std::this_thread::get_id());

  const std::string log = engineLog();
  EXPECT_NE(log.find("[INFO] tavik: focused-window OCR state=warming accurateAttempts=0 "
                     "errorDomain=none errorCode=0\n"),
            std::string::npos)
      << log;
  // The cache size and the elapsed time differ between machines and runs, so they are matched by
  // pattern while the other fields stay exact.
  EXPECT_TRUE(std::regex_search(
      log, std::regex("\\[INFO\\] tavik: focused-window OCR state=accurateReady observations=1 "
                      "accurateAttempts=1 errorDomain=none errorCode=0 "
                      "opportunisticCacheGB=([0-9]+\\.[0-9]|unknown) elapsedMs=[0-9]+\n")))
      << log;
}

// Readiness depends on the pass succeeding, not on what it reads: an empty list of observations is
// still a success.
TEST_F(RecognizerRuntime, WarmUpWithoutTextStillBecomesReady) {
  runPrewarmingToEnd();
  EXPECT_TRUE(isVisionReady());
  EXPECT_NE(engineLog().find("state=accurateReady observations=0 accurateAttempts=1"),
            std::string::npos);
}

TEST_F(RecognizerRuntime, PrewarmingRunsTheBootstrapOnceHoweverOftenItIsAsked) {
  // Stalling first holds the warm-up open. Waiting for the stalled call then proves that the
  // second startPrewarming comes in the middle of the run; without the wait it could come before
  // the recogniser was reached. If that second call blocked, the release below would never happen
  // and the test would hang.
  fake->stall(RecognitionLevel::accurate);
  startPrewarming();
  fake->waitUntilStalled(RecognitionLevel::accurate, 1);
  startPrewarming();  // returns at once although the warm-up is still running
  EXPECT_EQ(recognitionState(), RecognitionState::warming);
  fake->release(RecognitionLevel::accurate);
  runPrewarmingToEnd();

  EXPECT_EQ(fake->callCount(RecognitionLevel::accurate), 1u);
  const std::string log = engineLog();
  EXPECT_EQ(occurrences(log, "focused-window OCR state=warming"), 1u) << log;
  EXPECT_EQ(occurrences(log, "focused-window OCR state=accurateReady"), 1u) << log;
}

// Carries the two places a warm-up can fail, listing the stages and recognising, along with the
// error that must be reported.
struct WarmUpFailure {
  std::string name;
  OCRResultOf<std::vector<ComputeStage>> stages;
  OCRResultOf<FakeTextRecognizer::Observations> accurateResult;
  OCRErrorCode expected;
};
// GoogleTest finds this overload by its name and argument type and prints the case name in place
// of the raw bytes of the struct.
void PrintTo(const WarmUpFailure& failure, std::ostream* out) {
  *out << failure.name;
}

class WarmUpFailures : public RecognizerRuntime,
                       public ::testing::WithParamInterface<WarmUpFailure> {};

// Follows a failed warm-up into the next attempt. The failure counts as one accurate attempt in
// the log, even where no device could be bound. The later attempt makes none and succeeds at the
// fast level, yet its lastError still carries the warm-up's error, so a caller can tell why the
// result is not accurate.
TEST_P(WarmUpFailures, PoisonTheAccurateLevelWhileTheFastLevelKeepsServing) {
  const WarmUpFailure& failure = GetParam();
  fake->setStages(failure.stages);
  fake->setResult(RecognitionLevel::accurate, failure.accurateResult);
  fake->setResult(RecognitionLevel::fast, std::vector{fakeObservation("fast")});
  runPrewarmingToEnd();

  EXPECT_FALSE(isVisionReady());
  EXPECT_EQ(recognitionState(), RecognitionState::poisoned);
  EXPECT_EQ(recognitionErrorDomain(), failure.expected.domain);
  EXPECT_EQ(recognitionErrorCode(), failure.expected.code);
  const std::string log = engineLog();
  EXPECT_NE(log.find("focused-window OCR state=poisoned observations=0 accurateAttempts=1 "
                     "errorDomain=" +
                     failure.expected.domain + " errorCode=" +
                     std::to_string(failure.expected.code) + " opportunisticCacheGB="),
            std::string::npos)
      << log;

  // Compared with a count taken here, not a fixed number, so the check holds whether or not the
  // failing warm-up got as far as the recogniser.
  const std::size_t accurateCalls = fake->callCount(RecognitionLevel::accurate);
  const auto later = attempt();
  ASSERT_TRUE(later.result.has_value());
  EXPECT_EQ(later.recognizer, Recognizer::fast);
  EXPECT_EQ(later.accurateAttempts, 0);
  EXPECT_EQ(later.lastError, failure.expected);
  EXPECT_EQ(fake->callCount(RecognitionLevel::accurate), accurateCalls);
}

// In the two cases without a usable device the fake would return an empty success, so the error
// can only come from choosing devices. An error from listing the stages must arrive unchanged,
// with its own domain and code. The names become part of the test names, which allow only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, WarmUpFailures,
    ::testing::Values(
        WarmUpFailure{"RecognizerFails", std::vector<ComputeStage>{{"s", {{}}}},
                      std::unexpected(recognizerFailure), recognizerFailure},
        WarmUpFailure{"NoComputeStage", std::vector<ComputeStage>{},
                      FakeTextRecognizer::Observations{},
                      errorCode(OCRError::noReliableComputeDevice)},
        WarmUpFailure{"NeuralEngineOnly",
                      std::vector<ComputeStage>{{"s", {{ComputeDeviceKind::neuralEngine, "ane"}}}},
                      FakeTextRecognizer::Observations{},
                      errorCode(OCRError::noReliableComputeDevice)},
        WarmUpFailure{"ListingStagesFails", std::unexpected(OCRErrorCode{"org.tesseract.Init", 9}),
                      FakeTextRecognizer::Observations{}, OCRErrorCode{"org.tesseract.Init", 9}}),
    [](const auto& info) { return info.param.name; });

// Each stage is bound on its own: the first GPU in its list wins, even behind a CPU, and otherwise
// the first CPU. One stage with neither makes the whole request fail, although stage "a" in that
// case had a CPU.
TEST(TextRequests, AcceleratedRequestBindsFirstGpuElseFirstCpuPerStage) {
  using Kind = ComputeDeviceKind;
  struct Case {
    std::string name;
    OCRResultOf<std::vector<ComputeStage>> stages;
    OCRResultOf<std::vector<std::pair<std::string, std::string>>> bound;  // stage, device
  };
  const OCRErrorCode noDevice = errorCode(OCRError::noReliableComputeDevice);
  const std::vector<Case> cases{
      {"gpu wins over an earlier cpu",
       std::vector<ComputeStage>{{"a",
                                  {{Kind::cpu, "cpu0"},
                                   {Kind::neuralEngine, "ane"},
                                   {Kind::gpu, "gpu0"},
                                   {Kind::gpu, "gpu1"}}}},
       std::vector<std::pair<std::string, std::string>>{{"a", "gpu0"}}},
      {"cpu when there is no gpu, never the neural engine",
       std::vector<ComputeStage>{
           {"a", {{Kind::neuralEngine, "ane"}, {Kind::cpu, "cpu0"}, {Kind::cpu, "cpu1"}}},
           {"b", {{Kind::gpu, "gpu0"}}}},
       std::vector<std::pair<std::string, std::string>>{{"a", "cpu0"}, {"b", "gpu0"}}},
      {"no stage", std::vector<ComputeStage>{}, std::unexpected(noDevice)},
      {"a stage with neither",
       std::vector<ComputeStage>{{"a", {{Kind::cpu, "cpu0"}}},
                                 {"b", {{Kind::neuralEngine, "ane"}}}},
       std::unexpected(noDevice)},
      {"a stage without devices", std::vector<ComputeStage>{{"a", {}}}, std::unexpected(noDevice)},
      {"listing fails", std::unexpected(OCRErrorCode{"listing", 5}),
       std::unexpected(OCRErrorCode{"listing", 5})},
  };
  for (const Case& c : cases) {
    FakeTextRecognizer recognizer;
    recognizer.setStages(c.stages);
    const auto request = makeTextRecognitionRequest(OCRComputePreference::accelerated, recognizer);
    // Both sides must agree on success before either is opened; after that the error or the value
    // can be read from both.
    ASSERT_EQ(request.has_value(), c.bound.has_value()) << c.name;
    if (!request) {
      EXPECT_EQ(request.error(), c.bound.error()) << c.name;
      continue;
    }
    EXPECT_EQ(request->recognitionLevel, RecognitionLevel::accurate) << c.name;
    EXPECT_TRUE(request->usesLanguageCorrection) << c.name;
    EXPECT_FALSE(request->usesCPUOnly) << c.name;
    std::vector<std::pair<std::string, std::string>> bound;
    for (const auto& [stage, device] : request->computeDevices)
      bound.emplace_back(stage, device.name);
    EXPECT_EQ(bound, *c.bound) << c.name;
  }
}

TEST(TextRequests, FastRequestRunsOnTheCpuWithoutAskingForStages) {
  FakeTextRecognizer recognizer;
  // An empty stage list makes an accelerated request fail with noReliableComputeDevice, so success
  // here, together with zero queries, shows that the fast request never depends on it.
  recognizer.setStages(std::vector<ComputeStage>{});
  const auto request = makeTextRecognitionRequest(OCRComputePreference::cpuOnly, recognizer);
  ASSERT_TRUE(request.has_value());
  EXPECT_EQ(request->recognitionLevel, RecognitionLevel::fast);
  EXPECT_TRUE(request->usesCPUOnly);
  EXPECT_TRUE(request->usesLanguageCorrection);
  EXPECT_TRUE(request->computeDevices.empty());
  EXPECT_EQ(recognizer.stageQueries(), 0u);
}

TEST_F(RecognizerRuntime, WarmingRunsOnlyTheFastPass) {
  fake->setResult(RecognitionLevel::fast, std::vector{fakeObservation("hello")});
  // No warm-up has run in this test, so the state is still warming and the accurate level must
  // stay untouched.
  const auto result = attempt();
  ASSERT_TRUE(result.result.has_value());
  EXPECT_EQ(result.result->at(0).topCandidates.at(0), "hello");
  EXPECT_EQ(result.recognizer, Recognizer::fast);
  EXPECT_EQ(result.accurateAttempts, 0);
  EXPECT_EQ(result.lastError, std::nullopt);
  EXPECT_EQ(fake->callCount(RecognitionLevel::accurate), 0u);
  const auto fastCalls = fake->calls(RecognitionLevel::fast);
  ASSERT_EQ(fastCalls.size(), 1u);
  EXPECT_TRUE(fastCalls[0].request.usesCPUOnly);
  EXPECT_TRUE(fastCalls[0].request.usesLanguageCorrection);

  // With the accurate level not ready there is nothing left to fall back to: the attempt has no
  // result, names no recogniser and passes on the fast pass's error.
  fake->setResult(RecognitionLevel::fast, std::unexpected(recognizerFailure));
  const auto failed = attempt();
  EXPECT_FALSE(failed.result.has_value());
  EXPECT_EQ(failed.recognizer, std::nullopt);
  EXPECT_EQ(failed.lastError, recognizerFailure);
}

TEST_F(RecognizerRuntime, ReadyRunsTheAccuratePassAlone) {
  warmUp();
  fake->setResult(RecognitionLevel::accurate, std::vector{fakeObservation("sharp")});
  const auto result = attempt();
  ASSERT_TRUE(result.result.has_value());
  EXPECT_EQ(result.result->at(0).topCandidates.at(0), "sharp");
  EXPECT_EQ(result.recognizer, Recognizer::accurate);
  EXPECT_EQ(result.accurateAttempts, 1);
  EXPECT_EQ(result.lastError, std::nullopt);
  EXPECT_EQ(fake->callCount(RecognitionLevel::accurate), 2u);  // warm-up and this attempt
  EXPECT_EQ(fake->callCount(RecognitionLevel::fast), 0u);
}

// The first attempt tries the accurate level, fails, poisons it and still returns text from the
// fast pass. The second goes straight to the fast level with 0 accurate attempts but repeats the
// stored error. The accurate count therefore stays at 2: the warm-up and the first attempt.
TEST_F(RecognizerRuntime, AFailingAccuratePassPoisonsTheLevelOnce) {
  warmUp();
  fake->setResult(RecognitionLevel::accurate, std::unexpected(recognizerFailure));
  fake->setResult(RecognitionLevel::fast, std::vector{fakeObservation("fast")});

  const auto first = attempt();
  ASSERT_TRUE(first.result.has_value());
  EXPECT_EQ(first.recognizer, Recognizer::fast);
  EXPECT_EQ(first.accurateAttempts, 1);
  EXPECT_EQ(first.lastError, recognizerFailure);
  EXPECT_EQ(recognitionState(), RecognitionState::poisoned);
  EXPECT_FALSE(isVisionReady());
  EXPECT_EQ(recognitionErrorDomain(), recognizerFailure.domain);
  EXPECT_EQ(recognitionErrorCode(), recognizerFailure.code);

  const auto second = attempt();
  EXPECT_EQ(second.recognizer, Recognizer::fast);
  EXPECT_EQ(second.accurateAttempts, 0);
  EXPECT_EQ(second.lastError, recognizerFailure);
  EXPECT_EQ(fake->callCount(RecognitionLevel::accurate), 2u);

  // A fresh error from the fast pass takes the place of the stored accurate one in lastError.
  const OCRErrorCode fastFailure{"fast.domain", 4};
  fake->setResult(RecognitionLevel::fast, std::unexpected(fastFailure));
  EXPECT_EQ(attempt().lastError, fastFailure);

  const std::string log = engineLog();
  // Three attempts have run by now, but the change to poisoned is logged only when it happens.
  EXPECT_EQ(occurrences(log,
                        "[INFO] tavik: focused-window OCR state=poisoned accurateAttempts=1 "
                        "errorDomain=org.tesseract.Error errorCode=3\n"),
            1u)
      << log;
}

TEST_F(RecognizerRuntime, APassedDeadlineStartsNoPass) {
  warmUp();
  // The clock has reached this deadline by the time the attempt looks at it. Since no pass starts,
  // the time-out says nothing about the accurate level, which stays ready.
  const auto result = attempt(ostrel::BootClock::now());
  EXPECT_EQ(result.result, std::unexpected(errorCode(OCRError::timedOut)));
  EXPECT_EQ(result.recognizer, std::nullopt);
  EXPECT_EQ(result.accurateAttempts, 0);
  EXPECT_EQ(result.lastError, errorCode(OCRError::timedOut));
  EXPECT_EQ(fake->callCount(RecognitionLevel::accurate), 1u);  // the warm-up only
  EXPECT_EQ(fake->callCount(RecognitionLevel::fast), 0u);
  EXPECT_EQ(recognitionState(), RecognitionState::accurateReady);
}

TEST_F(RecognizerRuntime, AnAccuratePassFailingAfterTheDeadlineTimesOutWithItsError) {
  warmUp();
  // Set after the warm-up so that the warm-up uses none of it. It must still lie ahead when the
  // attempt begins, or no accurate pass would start and the count of 1 below would fail.
  const Deadline deadline = ostrel::bootDeadlineAfter(20);
  // Spinning until the deadline has passed makes the failure late on any machine. The attempt then
  // reports timedOut and skips the fast pass, while lastError keeps the recogniser's own error,
  // and that error still poisons the level.
  fake->setHandler(RecognitionLevel::accurate, [deadline](const FakeTextRecognizer::Call&) {
    while (ostrel::BootClock::now() < deadline) std::this_thread::yield();
    return OCRResultOf<FakeTextRecognizer::Observations>(std::unexpected(recognizerFailure));
  });
  const auto result = attempt(deadline);
  EXPECT_EQ(result.result, std::unexpected(errorCode(OCRError::timedOut)));
  EXPECT_EQ(result.accurateAttempts, 1);
  EXPECT_EQ(result.lastError, recognizerFailure);
  EXPECT_EQ(fake->callCount(RecognitionLevel::fast), 0u);
  EXPECT_EQ(recognitionState(), RecognitionState::poisoned);
}

// The recogniser ends a pass early with the time-limit error when its control says stop.
// Stopped that way, the pass proves nothing against the level; the same error without a stop
// request is a failure of the recogniser and poisons it. One process per case: the level's
// state is the process's.
struct StoppedPassCase {
  std::string name;
  bool deadlinePasses;
  bool callerStops;
  RecognitionState after;
};

void PrintTo(const StoppedPassCase& c, std::ostream* out) {
  *out << c.name;
}

class StoppedAccuratePass : public RecognizerRuntime,
                            public ::testing::WithParamInterface<StoppedPassCase> {};

TEST_P(StoppedAccuratePass, PoisonsOnlyWhenNothingToldItToStop) {
  const StoppedPassCase& c = GetParam();
  warmUp();
  std::stop_source stop;
  // The far deadline keeps time from running out in the other two cases, so only the stop request,
  // or nothing, can explain the early end.
  const Deadline deadline =
      c.deadlinePasses ? ostrel::bootDeadlineAfter(20) : ostrel::bootDeadlineAfter(600'000);
  // The handler captures by reference and sets off the stop from inside the pass, so the attempt
  // has already started when it is told to stop. The locals it uses have to live until
  // observations returns.
  fake->setHandler(RecognitionLevel::accurate, [&](const FakeTextRecognizer::Call&) {
    if (c.deadlinePasses) {
      while (ostrel::BootClock::now() < deadline) std::this_thread::yield();
    }
    if (c.callerStops) stop.request_stop();
    return OCRResultOf<FakeTextRecognizer::Observations>(
        std::unexpected(errorCode(OCRError::timedOut)));
  });
  const Bitmap bitmap = smallBitmap();
  // Called directly because the fixture's attempt() takes no stop token.
  const auto result = observations({BitmapRegion::whole(bitmap), 1.0}, deadline, stop.get_token());
  EXPECT_EQ(result.accurateAttempts, 1);
  EXPECT_EQ(result.lastError, errorCode(OCRError::timedOut));
  EXPECT_EQ(recognitionState(), c.after);
  // A stopped attempt runs no fast pass either; a failed one falls back to it.
  EXPECT_EQ(fake->callCount(RecognitionLevel::fast),
            c.after == RecognitionState::poisoned ? 1u : 0u);
}

// The fake returns the same timedOut error in all three cases. With a passed deadline or a stop
// request the level stays accurateReady and no fast pass runs; with neither, the level is poisoned
// and one fast pass follows.
INSTANTIATE_TEST_SUITE_P(Cases, StoppedAccuratePass,
                         ::testing::Values(StoppedPassCase{"DeadlinePassed", true, false,
                                                           RecognitionState::accurateReady},
                                           StoppedPassCase{"CallerStopped", false, true,
                                                           RecognitionState::accurateReady},
                                           StoppedPassCase{"NeitherPoisons", false, false,
                                                           RecognitionState::poisoned}),
                         [](const auto& info) { return info.param.name; });
