#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <latch>
#include <thread>

#include "ostrel/OwnedThreads.h"

namespace {

std::size_t threadCount() {
  return static_cast<std::size_t>(
      std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                    std::filesystem::directory_iterator{}));
}

}  // namespace

TEST(OwnedThreads, DestructionStopsAndJoinsEveryTaskItStarted) {
  std::atomic<int> stopped = 0;
  const std::size_t before = threadCount();
  {
    ostrel::OwnedThreads threads;
    std::latch running(8);
    for (int i = 0; i < 8; ++i) {
      threads.start([&](std::stop_token stop) {
        running.count_down();
        while (!stop.stop_requested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ++stopped;
      });
    }
    running.wait();
    EXPECT_EQ(threads.runningCount(), 8u);
  }
  EXPECT_EQ(stopped.load(), 8) << "every task ran to its end before the owner was gone";
  EXPECT_EQ(threadCount(), before) << "no thread outlives its owner";
}

TEST(OwnedThreads, FinishedThreadsAreJoinedSoTheirNumberStaysBounded) {
  ostrel::OwnedThreads threads;
  const std::size_t before = threadCount();
  for (int i = 0; i < 200; ++i) {
    threads.execute([] { throw 1; });  // a throwing job is dropped, its thread still ends
  }
  threads.waitUntilIdle();
  EXPECT_EQ(threads.runningCount(), 0u);
  EXPECT_EQ(threadCount(), before);
}
