/*
 * Exercises process spawning with small /bin/sh scripts whose output, exit status and open
 * descriptors are known beforehand. The earlier tests run a child to its end through
 * ostrel::runToEnd; the last one holds an ostrel::ChildProcess and lets the end of its scope stop
 * the child. The 30 second limits only keep a hung child from blocking the run, while the 200 ms
 * one is meant to expire.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "ostrel/ChildProcess.h"

using namespace std::chrono_literals;

namespace {

ostrel::SpawnOptions shell(const std::string& script) {
  return ostrel::SpawnOptions{.executable = "/bin/sh", .arguments = {"-c", script}};
}

}  // namespace

TEST(ChildProcess, RunToEndCollectsOutputAndStatus) {
  struct Case {
    std::string script;
    bool captureError;
    int status;
    std::string output, error;
  };
  // A child ended by a signal reports 128 plus the signal number, so SIGTERM gives 143.
  const Case cases[] = {
      {"echo out; echo err >&2; exit 3", true, 3, "out\n", "err\n"},
      {"echo out; echo err >&2", false, 0, "out\n", ""},
      {"kill -TERM $$", false, 128 + 15, "", ""},
      {"cat", false, 0, "", ""},  // standard input is the null device
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    const auto finished = ostrel::runToEnd(shell(c.script), 30s, c.captureError);
    ASSERT_TRUE(finished.has_value());
    EXPECT_EQ(finished->exitStatus, c.status);
    EXPECT_EQ(finished->standardOutput, c.output);
    EXPECT_EQ(finished->standardError, c.error);
  }
}

TEST(ChildProcess, AChildPastItsTimeLimitOrThatCannotStartGivesNothing) {
  // exec puts sleep in the shell's place, so killing the child kills the sleep itself and leaves
  // no grandchild holding the pipe.
  EXPECT_FALSE(ostrel::runToEnd(shell("exec sleep 60"), 200ms).has_value());
  EXPECT_FALSE(ostrel::runToEnd({.executable = "/nonexistent/program"}, 30s).has_value());
  EXPECT_EQ(ostrel::spawnProcess({.executable = "/nonexistent/program"}).error(), ENOENT);
}

TEST(ChildProcess, EnvironmentAndPassedDescriptorsReachTheChildAndNothingElseDoes) {
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  // The passed descriptor, whatever its number here, is 3 in the child.
  auto options = shell("echo \"$OSTREL_CHILD_TEST\" >&3; ls /proc/self/fd");
  options.environment = {{"OSTREL_CHILD_TEST", "from the parent"}};
  options.passedDescriptors = {ends[1]};
  // The line the script writes fits in the pipe's buffer, so the child can finish before anything
  // is read here.
  const auto finished = ostrel::runToEnd(options, 30s);
  ::close(ends[1]);
  ASSERT_TRUE(finished.has_value());
  char buffer[64] = {};
  ASSERT_GT(::read(ends[0], buffer, sizeof buffer - 1), 0);
  ::close(ends[0]);
  EXPECT_STREQ(buffer, "from the parent\n");
  // 0, 1, 2, the passed descriptor and the one ls reads the folder through.
  EXPECT_EQ(finished->standardOutput, "0\n1\n2\n3\n4\n");
}

TEST(ChildProcess, OwnedChildReadsLinesAndIsStoppedWhenItGoes) {
  pid_t pid = -1;
  {
    ostrel::ChildProcess child(shell("echo one; echo two; exec sleep 60"), true);
    ASSERT_TRUE(child.started());
    pid = child.pid();
    EXPECT_EQ(child.readLine(30s), "one");
    EXPECT_EQ(child.readLine(30s), "two");
    EXPECT_TRUE(child.running());
  }
  // Signal 0 only tests whether the process exists; a child killed but not yet reaped would still
  // be found.
  EXPECT_NE(::kill(pid, 0), 0) << "killed and reaped";

  ostrel::ChildProcess quick(shell("exit 7"));
  EXPECT_EQ(quick.waitForExit(30s), 7);
  EXPECT_FALSE(quick.running());
}
