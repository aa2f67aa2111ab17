/*
 * Checks how overlapping recognition attempts take turns at the accurate and the fast pass. The
 * fixture warms the runtime up on a fake recogniser; tests then hold a pass inside the fake, start
 * more attempts on other threads and compare call counts, waiter counts and the attempts' own
 * reports. A held pass has to be released before its future is collected, or get() would block.
 */
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "EngineTestSupport.h"
#include "FakeTextRecognizer.h"
#include "TextRequests.h"

using namespace FocusedWindowOCRService;
using namespace FocusedWindowOCRService::testing;

namespace {

const OCRErrorCode accurateFailure{"org.tesseract.Error", 3};

// Two attempts on a runtime of the fake's own, made ready by a warm-up on it.
class AttemptConcurrency : public ::testing::Test {
 protected:
  void SetUp() override {
    runPrewarmingToEnd();
    ASSERT_EQ(recognitionState(), RecognitionState::accurateReady);
    // Set after the warm-up, which has already used one accurate call, so these answers reach only
    // the attempts a test starts.
    fake->setResult(RecognitionLevel::fast, std::vector{fakeObservation("fast")});
    fake->setResult(RecognitionLevel::accurate, std::vector{fakeObservation("accurate")});
  }

  // Starts an attempt on its own thread.
  std::future<OCRAttempt<Observations>> start(std::optional<Deadline> deadline = std::nullopt) {
    return std::async(std::launch::async, [deadline] {
      const Bitmap bitmap = *Bitmap::make(32, 16);
      return observations({BitmapRegion::whole(bitmap), 1.0}, deadline);
    });
  }

  // Holds the next accurate pass, then starts a second attempt and waits until it waits.
  void startFirstAndQueueSecond(std::optional<Deadline> secondDeadline) {
    // Stalling comes before the start so the first pass cannot slip through, and the second
    // attempt starts only once the first is inside the recogniser, so it is the one that has to
    // wait.
    fake->stall(RecognitionLevel::accurate);
    first = start();
    fake->waitUntilStalled(RecognitionLevel::accurate, 1);
    second = start(secondDeadline);
  }

  // Starting the second thread does not prove that it has queued, so tests that need it waiting
  // call this before they release the pass. It spins without a limit until the count matches
  // exactly.
  static void waitForWaiters(std::int64_t count) {
    while (recognizerRuntime()->accurateWaiterCount() != count) std::this_thread::yield();
  }

  ostrel::testing::TemporaryHome home;
  std::shared_ptr<FakeTextRecognizer> fake = FakeTextRecognizer::install();
  // A future from std::async waits for its thread when destroyed. Declared last, these go first,
  // so the attempts are over before the fake and the home directory are torn down.
  std::future<OCRAttempt<Observations>> first;
  std::future<OCRAttempt<Observations>> second;
};

}  // namespace

TEST_F(AttemptConcurrency, TheSecondAttemptWaitsForTheRunningAccuratePassThenRunsItsOwn) {
  startFirstAndQueueSecond(std::nullopt);
  waitForWaiters(1);
  EXPECT_EQ(fake->callCount(RecognitionLevel::accurate), 2u);  // warm-up and the first
  fake->release(RecognitionLevel::accurate);

  const auto a = first.get();
  const auto b = second.get();
  EXPECT_EQ(a.recognizer, Recognizer::accurate);
  EXPECT_EQ(b.recognizer, Recognizer::accurate);
  EXPECT_EQ(a.accurateAttempts + b.accurateAttempts, 2);
  EXPECT_EQ(fake->callCount(RecognitionLevel::accurate), 3u);
  EXPECT_EQ(fake->callCount(RecognitionLevel::fast), 0u);
  EXPECT_EQ(recognizerRuntime()->accurateWaiterCount(), 0);
}

TEST_F(AttemptConcurrency, AWaiterWhoseDeadlinePassesRunsNoPass) {
  startFirstAndQueueSecond(ostrel::bootDeadlineAfter(50));
  const auto b = second.get();  // returns while the first pass is still held
  EXPECT_EQ(b.result, std::unexpected(errorCode(OCRError::timedOut)));
  EXPECT_EQ(b.accurateAttempts, 0);
  EXPECT_EQ(b.lastError, errorCode(OCRError::timedOut));
  EXPECT_EQ(fake->callCount(RecognitionLevel::fast), 0u);
  EXPECT_EQ(recognizerRuntime()->accurateWaiterCount(), 0);

  fake->release(RecognitionLevel::accurate);
  EXPECT_EQ(first.get().recognizer, Recognizer::accurate);
  EXPECT_EQ(fake->callCount(RecognitionLevel::accurate), 2u);
}

TEST_F(AttemptConcurrency, AnAccurateFailureWakesTheWaiterOntoTheFastPass) {
  fake->setResult(RecognitionLevel::accurate, std::unexpected(accurateFailure));
  // A minute is far longer than the test needs, so what wakes the waiter is the failure and not
  // its own limit.
  startFirstAndQueueSecond(ostrel::bootDeadlineAfter(60'000));
  waitForWaiters(1);
  fake->release(RecognitionLevel::accurate);

  const auto a = first.get();
  const auto b = second.get();
  EXPECT_EQ(a.accurateAttempts, 1);
  EXPECT_EQ(a.recognizer, Recognizer::fast);
  EXPECT_EQ(a.lastError, accurateFailure);
  EXPECT_EQ(b.accurateAttempts, 0);
  EXPECT_EQ(b.recognizer, Recognizer::fast);
  // The waiter ran no accurate pass, yet reports the failure of the one it waited for.
  EXPECT_EQ(b.lastError, accurateFailure);
  EXPECT_EQ(fake->callCount(RecognitionLevel::accurate), 2u);
  EXPECT_EQ(fake->callCount(RecognitionLevel::fast), 2u);
  EXPECT_EQ(recognitionState(), RecognitionState::poisoned);
}

TEST_F(AttemptConcurrency, FastPassesRunOneAtATimeBesideAnAccuratePass) {
  // An accurate pass is held; two fast passes may start meanwhile, but not together.
  fake->stall(RecognitionLevel::accurate);
  first = start();
  fake->waitUntilStalled(RecognitionLevel::accurate, 1);

  fake->stall(RecognitionLevel::fast);
  // Calls the fast pass directly, since a whole attempt would queue behind the held accurate pass.
  auto fastOnly = [this] {
    const Bitmap bitmap = *Bitmap::make(32, 16);
    return fastPass(fake.get(), {BitmapRegion::whole(bitmap), 1.0}, {});
  };
  auto one = std::async(std::launch::async, fastOnly);
  auto two = std::async(std::launch::async, fastOnly);
  fake->waitUntilStalled(RecognitionLevel::fast, 1);
  // The other fast pass is queued on the fast lock, not inside the recogniser.
  EXPECT_EQ(two.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  EXPECT_EQ(fake->callCount(RecognitionLevel::fast), 1u);
  fake->release(RecognitionLevel::fast);
  EXPECT_TRUE(one.get().has_value());
  EXPECT_TRUE(two.get().has_value());
  EXPECT_EQ(fake->callCount(RecognitionLevel::fast), 2u);

  fake->release(RecognitionLevel::accurate);
  EXPECT_EQ(first.get().recognizer, Recognizer::accurate);
}
