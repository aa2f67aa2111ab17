#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

#include "OstrelPermissionsCore/PermissionsHelperInstanceLock.h"
#include "TemporaryHome.h"

namespace {

namespace lock = PermissionsHelperInstanceLock;
using Kind = lock::AcquireResult::Kind;

// Threads that open the lock file separately exclude each other like processes do.
TEST(InstanceLockThreads, ExactlyOneThreadAcquires) {
  ostrel::testing::TemporaryHome home;
  const auto path = home.path() / "support" / "permissions-helper.pid";
  constexpr int threadCount = 8;
  std::vector<lock::AcquireResult> results(threadCount);
  std::atomic<bool> go{false};
  {
    std::vector<std::jthread> threads;
    for (int i = 0; i < threadCount; ++i) {
      threads.emplace_back([&, i] {
        while (!go.load()) std::this_thread::yield();
        results[i] = lock::tryAcquire(path);
      });
    }
    go = true;
  }
  int acquired = 0;
  for (const lock::AcquireResult& result : results) {
    if (result.kind == Kind::acquired) {
      ++acquired;
      continue;
    }
    ASSERT_EQ(result.kind, Kind::alreadyRunning);
    // The winner may not have written its ID yet when a loser reads the file.
    EXPECT_TRUE(result.existingPID == ::getpid() || result.existingPID == -1) << result.existingPID;
  }
  EXPECT_EQ(acquired, 1);
  lock::release(path);
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
