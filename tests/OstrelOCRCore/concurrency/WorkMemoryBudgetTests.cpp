// The memory budget of work in flight: admission in order, waiting within a deadline, and
// memory given back when work ends, also when nobody waits for its answer any more.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "EngineTestSupport.h"
#include "FakeTextRecognizer.h"
#include "ImageCodec.h"
#include "TextScan.h"
#include "WorkAdmission.h"
#include "WorkMemoryBudget.h"
#include "WorkMemoryEstimate.h"

using namespace FocusedWindowOCRService;
using namespace FocusedWindowOCRService::testing;
using namespace std::chrono_literals;

namespace {

using Reservation = WorkMemoryBudget::Reservation;

TEST(WorkMemoryBudget, AdmitsInOrderOfArrivalAsMemoryIsGivenBack) {
  WorkMemoryBudget budget(100);
  std::vector<std::string> order;
  std::vector<Reservation> held;
  // Giving memory back admits waiters, which add to `held`: let go of a moved-out copy.
  auto releaseAll = [&] { std::exchange(held, {}).clear(); };
  auto releaseFirst = [&] {
    Reservation first = std::move(held.front());
    held.erase(held.begin());
  };
  auto request = [&](std::string name, std::uint64_t bytes) {
    return budget.admit(bytes, [&, name](Reservation reservation) {
      order.push_back(name);
      held.push_back(std::move(reservation));
    });
  };
  EXPECT_FALSE(request("a", 60));  // fits: admitted at once, no ticket
  const auto b = request("b", 50);
  ASSERT_TRUE(b);
  // Small enough to fit, but it came after b: no overtaking, so b is not starved.
  ASSERT_TRUE(request("c", 10));
  EXPECT_EQ(order, (std::vector<std::string>{"a"}));
  EXPECT_EQ(budget.waiting(), 2u);

  releaseAll();  // a ends: b and c both fit now
  EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(budget.inUse(), 60u);

  // Larger than the whole budget: waits until nothing is held, then runs alone.
  ASSERT_TRUE(request("huge", 500));
  ASSERT_TRUE(request("after", 1));
  releaseFirst();
  EXPECT_EQ(order.size(), 3u);
  releaseAll();
  EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "c", "huge"}));
  EXPECT_EQ(budget.inUse(), 500u);
  releaseAll();
  EXPECT_EQ(order.back(), "after");
  releaseAll();
  EXPECT_EQ(budget.inUse(), 0u);
}

TEST(WorkMemoryBudget, AWithdrawnRequestNeverRunsAndNoLongerHoldsUpOthers) {
  WorkMemoryBudget budget(100);
  std::vector<Reservation> held;
  bool ranWithdrawn = false;
  bool ranNext = false;
  budget.admit(90, [&](Reservation r) { held.push_back(std::move(r)); });
  const auto big = budget.admit(50, [&](Reservation) { ranWithdrawn = true; });
  budget.admit(10, [&](Reservation r) {
    ranNext = true;
    held.push_back(std::move(r));
  });
  ASSERT_TRUE(big);
  EXPECT_TRUE(budget.withdraw(*big));
  EXPECT_TRUE(ranNext) << "the request behind the withdrawn head fits now";
  EXPECT_FALSE(budget.withdraw(*big));
  std::exchange(held, {}).clear();
  EXPECT_FALSE(ranWithdrawn);
  EXPECT_EQ(budget.inUse(), 0u);
}

TEST(WorkMemoryBudget, AWaitEndsByItsDeadlineOrItsCallerAndLeavesTheQueue) {
  ostrel::TimerService timers("test-timers");
  WorkMemoryBudget budget(100);
  std::optional<Reservation> holder;
  budget.admit(100, [&](Reservation r) { holder = std::move(r); });

  struct Outcome {
    std::promise<std::optional<OCRErrorCode>> done;  // nothing: admitted
    std::future<std::optional<OCRErrorCode>> future = done.get_future();
  };
  auto wait = [&](Deadline deadline, std::stop_token stop, Outcome& outcome) {
    admitWithin(
        budget, 10, deadline, stop, timers,
        [&outcome](Reservation) { outcome.done.set_value(std::nullopt); },
        [&outcome](OCRErrorCode error) { outcome.done.set_value(error); });
  };

  Outcome late;
  wait(ostrel::BootClock::now(), {}, late);  // its deadline has already come
  ASSERT_EQ(late.future.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(late.future.get(), errorCode(OCRError::timedOut));

  Outcome abandoned;
  std::stop_source caller;
  wait(ostrel::bootDeadlineAfter(3'600'000), caller.get_token(), abandoned);
  caller.request_stop();
  ASSERT_EQ(abandoned.future.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(abandoned.future.get(), cancellationError());
  EXPECT_EQ(budget.waiting(), 0u) << "refused waits leave the queue at once";

  Outcome patient;
  wait(ostrel::bootDeadlineAfter(3'600'000), {}, patient);
  EXPECT_EQ(budget.waiting(), 1u);
  holder.reset();
  ASSERT_EQ(patient.future.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(patient.future.get(), std::nullopt);
  EXPECT_EQ(budget.inUse(), 0u) << "the admitted continuation let its reservation go";
}

TEST(WorkMemoryEstimate, FollowsTheDeclaredSizeAndNothingElse) {
  const auto small = *encodePNG(*Bitmap::make(100, 50));
  EXPECT_EQ(declaredPNGSize(small)->width, 100);
  EXPECT_EQ(declaredPNGSize(small)->height, 50);
  // The decoded pixels, four bytes each, plus the prepared copies of the region read.
  EXPECT_GE(estimatedWorkBytes(small, 1), 4 * 5000u);
  EXPECT_LT(estimatedWorkBytes(small, 1), 5000u * 64);
  // A header declaring 10000 x 10000 costs at least its 400 MB of pixels, whatever data
  // follows; a refused size or bytes that are no PNG cost a token amount.
  std::vector<std::uint8_t> bomb = small;
  for (int i = 0; i < 4; ++i) {
    bomb[16 + i] = static_cast<std::uint8_t>(10000u >> (24 - 8 * i));
    bomb[20 + i] = static_cast<std::uint8_t>(10000u >> (24 - 8 * i));
  }
  EXPECT_GE(estimatedWorkBytes(bomb, 1), 400'000'000u);
  EXPECT_LT(estimatedWorkBytes(bomb, 1), 1'000'000'000u);
  bomb[16] = 0x7f;  // 2 billion wide: refused by the decoder's header check
  EXPECT_LT(estimatedWorkBytes(bomb, 1), 1'000'000u);
  EXPECT_LT(estimatedWorkBytes(std::vector<std::uint8_t>(30, 'x'), 1), 1'000'000u);
}

// The engine's own budget, shared by every encoded-image request of the process.
class EncodedImageBudget : public ::testing::Test {
 protected:
  void TearDown() override {
    fake->release(RecognitionLevel::fast);
    waitForRecognitionWorkers();
    setWorkMemoryBudget(std::uint64_t{1} << 30);
  }
  ostrel::testing::TemporaryHome home;
  std::shared_ptr<FakeTextRecognizer> fake = FakeTextRecognizer::install();
};

TEST_F(EncodedImageBudget, ARequestPastTheBudgetWaitsWithinItsLimitAndMemoryReturnsWhenWorkEnds) {
  const auto image = *encodePNG(*Bitmap::make(400, 300));
  // Room for one such request at a time.
  setWorkMemoryBudget(estimatedWorkBytes(image, 1) * 3 / 2);
  fake->holdUntilStopped(RecognitionLevel::fast);

  // The first holds its share while its pass runs, until its caller gives up on it.
  std::stop_source firstCaller;
  auto first = recognizeEncodedImageReport(image, 1.0, 60'000, firstCaller.get_token());
  fake->waitUntilStalled(RecognitionLevel::fast, 1);
  EXPECT_GT(workMemoryBudget().inUse(), 0u);
  // The second waits for memory and gets the time-limit report when its own limit passes.
  auto second = recognizeEncodedImageReport(image, 1.0, 200);
  ASSERT_EQ(second.wait_for(5s), std::future_status::ready);
  const RecognitionReport refused = second.get();
  EXPECT_EQ(refused.errorDomain, std::string(ocrErrorDomain));
  EXPECT_EQ(refused.errorCode, static_cast<std::int64_t>(OCRError::timedOut));
  EXPECT_FALSE(refused.context || refused.accurateAttempts);
  EXPECT_EQ(fake->callCount(RecognitionLevel::fast), 1u) << "the second never started";

  // The first is abandoned: answered at once, its stopped pass ends, and only then is its
  // share given back. The next request runs.
  EXPECT_GT(workMemoryBudget().inUse(), 0u);
  firstCaller.request_stop();
  ASSERT_EQ(first.wait_for(5s), std::future_status::ready);
  ASSERT_TRUE(fake->waitForStoppedPasses(RecognitionLevel::fast, 1, 5s));
  waitForRecognitionWorkers();
  EXPECT_EQ(workMemoryBudget().inUse(), 0u);
  EXPECT_EQ(workMemoryBudget().waiting(), 0u);
  // The next request is admitted: its pass runs (and is held like the first's).
  std::stop_source thirdCaller;
  auto third = recognizeEncodedImageReport(image, 1.0, 60'000, thirdCaller.get_token());
  fake->waitUntilStalled(RecognitionLevel::fast, 1);
  EXPECT_EQ(fake->callCount(RecognitionLevel::fast), 2u);
  thirdCaller.request_stop();
  ASSERT_EQ(third.wait_for(5s), std::future_status::ready);
}

}  // namespace
