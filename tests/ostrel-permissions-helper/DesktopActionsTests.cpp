/*
 * Starts real programs through launchDetached and checks what they inherit, or which error comes
 * back. The successful case launches a script that writes its session, streams and arguments to a
 * file, which the test waits for and compares with the returned pid.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "DetachedLaunch.h"
#include "TemporaryHome.h"

namespace ostrel::testing {
namespace {

using namespace std::chrono_literals;

// Polls for up to 250 × 20 ms, about five seconds. The closing line break marks a complete report,
// so a half-written one isn't taken; after the last try whatever is there is returned for the
// comparison to show.
std::string waitForFile(const std::filesystem::path& path) {
  for (int i = 0; i < 250; ++i) {
    const std::string content = readFile(path);
    if (!content.empty() && content.back() == '\n') return content;
    std::this_thread::sleep_for(20ms);
  }
  return readFile(path);
}

TEST(DetachedLaunch, StartsTheProgramInItsOwnSessionWithNullStreams) {
  TemporaryHome home;
  const auto report = home.path() / "report";
  const auto program = home.path() / "Ostrel";
  // Field 6 of /proc/self/stat is the session; then the three standard streams and arguments.
  std::ofstream(program)
      << "#!/bin/sh\n"
      << "exec python3 -c '\n"
      << "import os, sys\n"
      << "sid = open(\"/proc/self/stat\").read().rsplit(\")\", 1)[1].split()[3]\n"
      << "streams = [os.readlink(\"/proc/self/fd/%d\" % fd) for fd in (0, 1, 2)]\n"
      << "open(sys.argv[1], \"w\").write(\" \".join([sid] + streams + sys.argv[2:]) + \"\\n\")\n"
      << "' '" << report.string() << "' \"$@\"\n";
  ::chmod(program.c_str(), 0700);

  const auto launched = launchDetached(program.string(), {"--from-permissions-helper"});
  ASSERT_TRUE(launched) << launched.error();
  const std::string line = waitForFile(report);
  ::waitpid(*launched, nullptr, 0);
  // The session number equals the returned pid only if the program leads its own session. Both
  // exec steps in the script keep that pid.
  EXPECT_EQ(line, std::to_string(*launched) +
                      " /dev/null /dev/null /dev/null --from-permissions-helper\n");
}

TEST(DetachedLaunch, ReportsWhyAProgramCannotStart) {
  const auto missing = launchDetached("/nonexistent/Ostrel.app/Contents/MacOS/Ostrel", {});
  ASSERT_FALSE(missing);
  // The system's text for ENOENT, so the failure to start the program gets back to the caller.
  EXPECT_EQ(missing.error(), "No such file or directory");
  const auto empty = launchDetached("", {});
  EXPECT_FALSE(empty);
}

}  // namespace
}  // namespace ostrel::testing
