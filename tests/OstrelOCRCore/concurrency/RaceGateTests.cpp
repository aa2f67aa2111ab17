/*
 * Checks a race between a job, a time limit and the caller's cancellation, where the first answer
 * is delivered and later ones are dropped. Some tests hold the job on a latch to fix who wins; the
 * last two let the parties collide, with random delays or a common start. A job can outlive the
 * call that began it, so shared state sits behind shared pointers, and tests wait for the use
 * count to fall to one, or drain the worker, before they read what the job left behind.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <latch>
#include <limits>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "OCRTimeoutRaceGate.h"
#include "ostrel/TaskQueue.h"
#include "ostrel/TimerService.h"

using namespace FocusedWindowOCRService;
using namespace std::chrono_literals;

namespace {

using Outcome = std::expected<int, OCRErrorCode>;
const OCRErrorCode timedOut = errorCode(OCRError::timedOut);

// A stand-in for work: it reports when it starts and ends, and holds until released.
struct Work {
  std::atomic<int> started = 0;
  std::atomic<int> finished = 0;
  std::atomic<bool> sawStop = false;
  std::latch release{1};

  void waitUntilFinished(int count) const {
    while (finished.load() < count) std::this_thread::yield();
  }
  // Until no job holds the work any more (`self` is the caller's own copy).
  static void waitUntilReleased(const std::shared_ptr<Work>& self) {
    while (self.use_count() > 1) std::this_thread::yield();
  }
  // A job that began before the race was decided ran to the end and saw the stop request;
  // one that had not begun was never started.
  bool stoppedOrNeverStarted() const { return started == 0 || (finished == 1 && sawStop); }
};

// The operation copies the shared pointer, which is what waitUntilReleased counts. It blocks on
// the latch and not on the token, so a stop request is only noted and does not cut it short.
OCRTimeoutRaceGate<int>::Operation held(std::shared_ptr<Work> work, Outcome outcome) {
  return [work, outcome](std::stop_token stop) {
    ++work->started;
    work->release.wait();
    work->sawStop = stop.stop_requested();
    // Raised last, so whoever sees this count can also rely on sawStop.
    ++work->finished;
    return outcome;
  };
}

OCRTimeoutRaceGate<int>::Operation immediate(Outcome outcome) {
  return [outcome](std::stop_token) { return outcome; };
}

}  // namespace

TEST(RaceGate, LimitsBecomeNanosecondsWithoutOverflow) {
  constexpr std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
  // Negative limits become 0 and those too large become the maximum. That maximum is
  // 18'446'744'073'709'551'615, so 18'446'744'073'709 ms fits with 551'615 ns to spare, and one
  // millisecond more does not.
  const std::vector<std::pair<std::int64_t, std::uint64_t>> cases{
      {std::numeric_limits<std::int64_t>::min(), 0},
      {-5, 0},
      {0, 0},
      {1, 1'000'000},
      {8000, 8'000'000'000},
      {18'446'744'073'709, 18'446'744'073'709'000'000u},  // the largest that fits
      {18'446'744'073'710, most},
      {std::numeric_limits<std::int64_t>::max(), most},
  };
  for (const auto& [milliseconds, nanoseconds] : cases) {
    EXPECT_EQ(timeoutNanoseconds(milliseconds), nanoseconds) << milliseconds;
  }
}

TEST(RaceGate, TheWorkOutcomeWinsWhenItComesFirst) {
  EXPECT_EQ(runWithTimeout<int>(60'000, immediate(42)), Outcome(42));
  const OCRErrorCode failure{"work", 7};
  EXPECT_EQ(runWithTimeout<int>(60'000, immediate(std::unexpected(failure))),
            Outcome(std::unexpected(failure)));
  // The largest limit must not wrap into an immediate timeout.
  EXPECT_EQ(runWithTimeout<int>(std::numeric_limits<std::int64_t>::max(), immediate(1)),
            Outcome(1));
}

TEST(RaceGate, TheTimerAnswersWhenTheWorkOverrunsAndTheLateValueIsDropped) {
  // The latch opens only after the call has returned, so the work cannot finish first even at 30
  // ms. Limits of 0 and below count as already over.
  for (std::int64_t limit : {-5, 0, 30}) {
    auto work = std::make_shared<Work>();
    EXPECT_EQ(runWithTimeout<int>(limit, held(work, 42)), Outcome(std::unexpected(timedOut)))
        << limit;
    work->release.count_down();
    // With a limit already over, the job may never start, and waiting for finished would then
    // hang. The use count falls in both cases.
    Work::waitUntilReleased(work);
    EXPECT_TRUE(work->stoppedOrNeverStarted()) << "the decided race asks the work to stop";
  }
}

TEST(RaceGate, AnAlreadyCancelledCallerStartsNoJob) {
  std::stop_source caller;
  caller.request_stop();
  auto work = std::make_shared<Work>();
  work->release.count_down();
  EXPECT_EQ(runWithTimeout<int>(60'000, held(work, 1), caller.get_token()),
            Outcome(std::unexpected(cancellationError())));
  // No job took the operation: it was dropped with the call.
  EXPECT_EQ(work.use_count(), 1);
  EXPECT_EQ(work->started.load(), 0);
}

TEST(RaceGate, CancellingTheCallerAnswersAtOnceAndStopsTheWork) {
  std::stop_source caller;
  auto work = std::make_shared<Work>();
  std::thread canceller([&] {
    while (work->started.load() == 0) std::this_thread::yield();
    caller.request_stop();
  });
  const auto began = std::chrono::steady_clock::now();
  EXPECT_EQ(runWithTimeout<int>(60'000, held(work, 1), caller.get_token()),
            Outcome(std::unexpected(cancellationError())));
  EXPECT_LT(std::chrono::steady_clock::now() - began, 30s);
  canceller.join();
  work->release.count_down();
  work->waitUntilFinished(1);
  EXPECT_TRUE(work->sawStop) << "the work had started, so it ran on and was told to stop";
}

std::size_t threadCount() {
  return static_cast<std::size_t>(
      std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                    std::filesystem::directory_iterator{}));
}

TEST(RaceGate, PendingLimitsShareOneTimerThread) {
  // Work queued on one worker, so that every race waits on its limit at the same time.
  ostrel::TaskQueue worker("test.race-work", 1);
  ostrel::TimerService timers("test.timers");
  const RaceServices services{&worker, &timers};
  auto work = std::make_shared<Work>();
  std::mutex mutex;
  std::vector<Outcome> delivered;
  // Counted once the worker and timers exist, so a difference later comes from the races.
  const std::size_t threadsBefore = threadCount();
  constexpr int races = 40;
  for (int i = 0; i < races; ++i) {
    startWithTimeout<int>(
        60'000, held(work, i),
        [&](Outcome outcome) {
          std::lock_guard lock(mutex);
          delivered.push_back(outcome);
        },
        {}, services);
  }
  // The first job blocks the only worker, so no race can be decided and all 40 limits are still
  // pending.
  EXPECT_EQ(timers.pendingCount(), static_cast<std::size_t>(races));
  EXPECT_EQ(threadCount(), threadsBefore) << "a pending limit must not cost a thread";
  work->release.count_down();
  work->waitUntilFinished(races);
  // The count of finished work rises before the outcome is returned, so the last delivery may
  // still be under way. Draining waits for it, and also keeps the callbacks from outliving the
  // locals they refer to.
  worker.drain();
  std::lock_guard lock(mutex);
  EXPECT_EQ(delivered.size(), static_cast<std::size_t>(races));
  EXPECT_EQ(timers.pendingCount(), 0u) << "a decided race takes its limit off the timer";
}

TEST(RaceGate, WorkQueuedPastItsRaceIsNeverStarted) {
  ostrel::TaskQueue worker("test.race-work", 1);
  ostrel::TimerService timers("test.timers");
  const RaceServices services{&worker, &timers};
  auto blocker = std::make_shared<Work>();
  // Occupies the only worker, so the late job stays queued while its limit of 0 runs out.
  worker.submit([blocker] { blocker->release.wait(); });
  auto late = std::make_shared<Work>();
  late->release.count_down();
  EXPECT_EQ(runWithTimeout<int>(0, held(late, 1), {}, services),
            Outcome(std::unexpected(timedOut)));
  blocker->release.count_down();
  worker.drain();
  EXPECT_EQ(late->started.load(), 0);
}

TEST(RaceGate, ResolvingAfterTheOutcomeChangesNothing) {
  auto gate = std::make_shared<OCRTimeoutRaceGate<int>>();
  std::vector<Outcome> delivered;
  auto work = std::make_shared<Work>();
  std::atomic<bool> done = false;
  gate->start(
      [&](Outcome outcome) {
        delivered.push_back(outcome);
        done = true;
      },
      timeoutNanoseconds(60'000), held(work, 5));
  // The work is still held, so 8 arrives first. The check right after it does not wait: resolve
  // has to deliver before it returns.
  gate->resolve(8);
  ASSERT_TRUE(done.load());
  gate->resolve(std::unexpected(timedOut));
  gate->resolve(std::unexpected(cancellationError()));
  std::stop_source lateWork;
  auto& timers = *gate->services().timers;
  const auto lateTimer = timers.scheduleAfter(timeoutNanoseconds(60'000), [] {});
  // Plays the part of a job and a limit that are registered after the race is decided: install has
  // to stop the one and cancel the other at once.
  gate->install(lateWork, lateTimer);
  EXPECT_TRUE(lateWork.stop_requested());
  EXPECT_FALSE(timers.cancel(lateTimer)) << "install took the late limit off the timer";
  work->release.count_down();
  Work::waitUntilReleased(work);
  EXPECT_TRUE(work->stoppedOrNeverStarted());
  EXPECT_EQ(delivered, std::vector<Outcome>{8});
}

// Work, timer and caller cancellation race in random orders; each run must deliver exactly
// one outcome, and the one delivered must be one of the three.
TEST(RaceGate, ExactlyOneOutcomeUnderRandomOrderings) {
  std::mt19937 random(20261217);
  // Every operation holds a copy; when only ours is left, no job is running any more.
  auto jobs = std::make_shared<int>(0);
  for (int run = 0; run < 300; ++run) {
    // Microseconds, against a limit of 0 or 1 ms, so work, timer and cancellation come close
    // together. About two runs in three have a canceller.
    const int workDelay = std::uniform_int_distribution(0, 300)(random);
    const int cancelDelay = std::uniform_int_distribution(0, 300)(random);
    const std::int64_t limit = std::uniform_int_distribution(0, 1)(random);
    const bool cancel = std::uniform_int_distribution(0, 2)(random) != 0;

    std::stop_source caller;
    // Declared after caller, so its destructor joins the thread before the stop source it refers
    // to goes away.
    std::jthread canceller;
    if (cancel) {
      canceller = std::jthread([&caller, cancelDelay] {
        std::this_thread::sleep_for(std::chrono::microseconds(cancelDelay));
        caller.request_stop();
      });
    }
    const Outcome outcome = runWithTimeout<int>(
        limit,
        [jobs, workDelay, run](std::stop_token) {
          std::this_thread::sleep_for(std::chrono::microseconds(workDelay));
          return Outcome(run);
        },
        caller.get_token());
    // The value is the run's own number, so a result left over from an earlier run would fail
    // here. Cancellation counts only in runs that had a canceller.
    const bool allowed = outcome == Outcome(run) || outcome == Outcome(std::unexpected(timedOut)) ||
                         (cancel && outcome == Outcome(std::unexpected(cancellationError())));
    EXPECT_TRUE(allowed) << "run " << run;
  }
  while (jobs.use_count() > 1) std::this_thread::yield();
}

// The gate alone: the work job and three other parties resolve at the same instant.
TEST(RaceGate, SimultaneousResolvesDeliverOnce) {
  struct Race {
    // The work job and the three threads below; none passes until all four have arrived, so the
    // race cannot be decided before the work has started.
    std::latch go{4};
    std::atomic<int> deliveries = 0;
  };
  for (int run = 0; run < 300; ++run) {
    auto race = std::make_shared<Race>();
    auto gate = std::make_shared<OCRTimeoutRaceGate<int>>();
    gate->start([race](Outcome) { ++race->deliveries; }, std::numeric_limits<std::uint64_t>::max(),
                [race](std::stop_token) {
                  race->go.arrive_and_wait();
                  return Outcome(1);
                });
    {
      // Leaving this scope joins the three threads, which also drops their copies of the gate.
      std::vector<std::jthread> parties;
      for (Outcome outcome : {Outcome(std::unexpected(timedOut)),
                              Outcome(std::unexpected(cancellationError())), Outcome(3)}) {
        parties.emplace_back([race, gate, outcome] {
          race->go.arrive_and_wait();
          gate->resolve(outcome);
        });
      }
    }
    // The jobs let go of the gate when they end; then nothing can resolve it any more.
    while (gate.use_count() > 1) std::this_thread::yield();
    EXPECT_EQ(race->deliveries.load(), 1) << "run " << run;
  }
}
