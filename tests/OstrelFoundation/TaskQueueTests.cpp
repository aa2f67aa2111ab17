/*
 * Checks that a queue made with one worker keeps submission order past a throwing task, and that
 * draining a pool of four waits for 200 tasks.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "ostrel/TaskQueue.h"

TEST(TaskQueue, SerialQueueRunsInSubmissionOrderAndSurvivesThrowingTasks) {
  std::vector<int> seen;
  {
    ostrel::TaskQueue queue("test.serial", 1);
    for (int i = 0; i < 100; ++i) {
      queue.submit([&seen, i] {
        // Throws before its push, so 50 is missing and 99 values remain.
        if (i == 50) throw 42;
        seen.push_back(i);
      });
    }
  }  // destruction runs the rest
  ASSERT_EQ(seen.size(), 99u);
  for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_LT(seen[i - 1], seen[i]);
}

TEST(TaskQueue, PoolDrainWaitsForEverything) {
  std::atomic<int> done = 0;
  ostrel::TaskQueue pool("test.pool", 4);
  for (int i = 0; i < 200; ++i) pool.submit([&done] { done.fetch_add(1); });
  pool.drain();
  EXPECT_EQ(done.load(), 200);
}
