#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "OstrelPermissionsCore/OstrelPermissionsHelperSupport.h"
#include "OstrelPermissionsCore/PermissionsHelperInstanceLock.h"
#include "Processes.h"
#include "TemporaryHome.h"

namespace {

namespace fs = std::filesystem;
namespace lock = PermissionsHelperInstanceLock;
using lock::AcquireResult;
using ostrel::testing::ChildProcess;
using ostrel::testing::program;
using ostrel::testing::readFile;
using namespace std::chrono_literals;
using ostrel::testing::TemporaryHome;

std::string pidLine(pid_t pid) {
  return std::to_string(pid) + "\n";
}
std::int32_t ownPID() {
  return static_cast<std::int32_t>(::getpid());
}

// Another process holding the lock at `path` until it is killed.
struct Holder {
  ChildProcess process;
  std::vector<std::string> lines;

  Holder(const fs::path& path, std::vector<std::string> options)
      : process(program(OSTREL_LOCK_HOLDER_PATH, withPath(path, std::move(options))), true) {
    while (auto line = process.readLine(20s)) {
      if (*line == "ready") return;
      lines.push_back(*line);
    }
    ADD_FAILURE() << "lock holder did not get ready";
  }

  static std::vector<std::string> withPath(const fs::path& path, std::vector<std::string> options) {
    options.insert(options.begin(), path.string());
    return options;
  }
};

class InstanceLock : public ::testing::Test {
 protected:
  TemporaryHome home;
  fs::path path = home.path() / "support" / "permissions-helper.pid";
};

TEST_F(InstanceLock, OneHolderAcrossProcessesUntilItDies) {
  Holder holder(path, {});
  ASSERT_EQ(holder.lines,
            std::vector<std::string>{"acquired " + std::to_string(holder.process.pid())});
  EXPECT_EQ(readFile(path), pidLine(holder.process.pid()));

  EXPECT_EQ(lock::tryAcquire(path), AcquireResult::alreadyRunning(holder.process.pid()));
  EXPECT_EQ(readFile(path), pidLine(holder.process.pid())) << "a loser leaves the file alone";

  // A release by a process that never held the lock touches nothing.
  lock::release(path);
  EXPECT_EQ(readFile(path), pidLine(holder.process.pid()));

  // SIGKILL leaves the stale ID behind; the kernel has dropped the lock all the same.
  holder.process.killAndReap();
  EXPECT_EQ(lock::tryAcquire(path), AcquireResult::acquired());
  EXPECT_EQ(readFile(path), pidLine(::getpid()));
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // Now this process is the holder another one meets.
  Holder second(path, {});
  EXPECT_EQ(second.lines, std::vector<std::string>{"alreadyRunning " + std::to_string(::getpid())});

  lock::release(path);
  EXPECT_FALSE(fs::exists(path));
  lock::release(path);  // nothing left to do
  EXPECT_EQ(lock::tryAcquire(path), AcquireResult::acquired());
}

TEST_F(InstanceLock, HolderIdReadFromTheFile) {
  struct Case {
    const char* content;
    std::int32_t expected;
  };
  const Case cases[] = {
      {" \t812 \r\n\n", 812},
      {"+17", 17},
      {"0\n", -1},
      {"-5\n", -1},
      {"12a\n", -1},
      {"", -1},
      {"+-5", -1},
      {"2147483648", -1},
      {"2147483647\n", 2147483647},
  };
  for (const Case& c : cases) {
    Holder holder(path, {"--content", c.content});
    ASSERT_EQ(holder.lines.size(), 1u);
    EXPECT_EQ(lock::tryAcquire(path), AcquireResult::alreadyRunning(c.expected))
        << '"' << c.content << '"';
  }
}

TEST_F(InstanceLock, StaleFileOfAKilledHelperIsTakenOver) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "812\n";
  EXPECT_EQ(lock::tryAcquire(path), AcquireResult::acquired());
  EXPECT_EQ(readFile(path), pidLine(::getpid()));
}

TEST_F(InstanceLock, SecondAcquireInTheSameProcessIsADuplicate) {
  ASSERT_EQ(lock::tryAcquire(path), AcquireResult::acquired());
  EXPECT_EQ(lock::tryAcquire(path), AcquireResult::alreadyRunning(ownPID()));
  EXPECT_NE(lock::tryAcquire(path), AcquireResult::alreadyRunning(ownPID() + 1));
}

TEST_F(InstanceLock, UnusableLocationIsUnavailable) {
  std::ofstream(home.path() / "blocker") << "a regular file in the way";
  EXPECT_EQ(lock::tryAcquire(home.path() / "blocker" / "sub" / "permissions-helper.pid"),
            AcquireResult::unavailable());
  fs::create_directories(path);  // a folder where the lock file should be
  EXPECT_EQ(lock::tryAcquire(path), AcquireResult::unavailable());
}

// A child started while the lock is held (the helper runs the main executable) must not keep
// the lock alive after the helper dies.
TEST_F(InstanceLock, ChildrenOfTheHolderDoNotInheritTheLock) {
  Holder holder(path, {"--spawn-sleeper"});
  ASSERT_EQ(holder.lines.size(), 2u);
  ASSERT_TRUE(holder.lines[1].starts_with("sleeper "));
  const pid_t sleeper = std::stoi(holder.lines[1].substr(8));
  holder.process.killAndReap();
  EXPECT_EQ(::kill(sleeper, 0), 0) << "the sleeper outlives the holder";
  EXPECT_EQ(lock::tryAcquire(path), AcquireResult::acquired());
  ::kill(sleeper, SIGKILL);  // orphaned: reaped by init, not by this process
}

// A releasing holder deletes the file before it unlocks; a process that opened the old file
// just then must not count its lock on the deleted file as the instance lock.
TEST_F(InstanceLock, ReleaseRacingAnOpenNeverGivesTwoHolders) {
  const fs::path marker = home.path() / "inside";
  std::vector<std::unique_ptr<ChildProcess>> contenders;
  for (int i = 0; i < 4; ++i) {
    contenders.push_back(std::make_unique<ChildProcess>(
        program(OSTREL_LOCK_HOLDER_PATH, {path.string(), "--contend", "1500", marker.string()}),
        true));
  }
  long rounds = 0;
  for (auto& contender : contenders) {
    const auto line = contender->readLine(30s);
    ASSERT_TRUE(line.has_value());
    ASSERT_TRUE(line->starts_with("rounds ")) << *line;
    rounds += std::stol(line->substr(7));
  }
  EXPECT_GT(rounds, 0);
}

TEST(InstanceLockChannel, LockFileIsTheChannelsPidLocation) {
  TemporaryHome home;
  const fs::path expected =
      home.dataHome() / "ostrel-staging" / "PermissionsHelper" / "permissions-helper.pid";
  EXPECT_EQ(OstrelPermissionsHelperSupport::pidURL(ostrel::Channel::staging), expected);
  ASSERT_EQ(lock::tryAcquire(ostrel::Channel::staging), AcquireResult::acquired());
  EXPECT_EQ(readFile(expected), pidLine(::getpid()));
  EXPECT_EQ(lock::tryAcquire(ostrel::Channel::production), AcquireResult::acquired())
      << "channels lock independently";
  lock::release(ostrel::Channel::staging);
  EXPECT_FALSE(fs::exists(expected));
  EXPECT_TRUE(fs::exists(OstrelPermissionsHelperSupport::pidURL(ostrel::Channel::production)));
}

}  // namespace
