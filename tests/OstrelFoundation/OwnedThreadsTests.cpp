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

// Threads that have let go of their handles may still be returning: give them a moment.
bool threadCountSettlesAt(std::size_t expected) {
  for (int i = 0; i < 2000; ++i) {
    if (threadCount() == expected) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

}  // namespace

// The count of this process's threads once any helper thread of the runtime (a sanitizer's,
// started with the first thread) exists.
std::size_t settledThreadCount() {
  std::thread([] {}).join();
  return threadCount();
}

TEST(OwnedThreads, DestructionStopsAndJoinsEveryTaskItStarted) {
  std::atomic<int> stopped = 0;
  const std::size_t before = settledThreadCount();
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
  EXPECT_TRUE(threadCountSettlesAt(before)) << "no thread outlives its owner";
}

TEST(OwnedThreads, FinishedThreadsEndAndLeaveNothingBehind) {
  ostrel::OwnedThreads threads;
  const std::size_t before = settledThreadCount();
  for (int i = 0; i < 200; ++i) {
    threads.execute([] { throw 1; });  // a throwing job is dropped, its thread still ends
  }
  threads.waitUntilIdle();
  EXPECT_EQ(threads.runningCount(), 0u);
  EXPECT_TRUE(threadCountSettlesAt(before));
}
