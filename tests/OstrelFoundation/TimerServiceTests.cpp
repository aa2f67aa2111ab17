/*
 * Schedules actions out of order, with one already due, one cancelled and one at the largest
 * delay, then checks which ran and in what order.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <latch>
#include <limits>
#include <mutex>
#include <vector>

#include "ostrel/TimerService.h"

using namespace std::chrono_literals;

TEST(TimerService, RunsActionsInOrderOfTheirInstantsAndNeverACancelledOne) {
  ostrel::TimerService timers("test.timers");
  std::mutex mutex;
  std::vector<int> fired;
  // Counts the three actions meant to fire; 99 and 98 are cancelled.
  std::latch done(3);
  auto record = [&](int value) {
    return [&, value] {
      {
        std::lock_guard lock(mutex);
        fired.push_back(value);
      }
      // Counting down after the push means that all three values are stored once done.wait()
      // returns.
      done.count_down();
    };
  };
  const auto now = ostrel::BootClock::now();
  timers.schedule(now + 30ms, record(3));
  const auto cancelled = timers.schedule(now + 20ms, record(99));
  timers.schedule(now + 10ms, record(2));
  timers.schedule(now - 1s, record(1));  // already due
  const auto far = timers.scheduleAfter(std::numeric_limits<std::uint64_t>::max(), record(98));
  EXPECT_TRUE(timers.cancel(cancelled));
  EXPECT_FALSE(timers.cancel(cancelled));
  done.wait();
  EXPECT_TRUE(timers.cancel(far)) << "the longest limit saturates instead of firing at once";
  std::lock_guard lock(mutex);
  EXPECT_EQ(fired, (std::vector<int>{1, 2, 3}));
}
