/*
 * Runs the built Ostrel executable as a separate process and checks its place in the bundle, its
 * exit status and what it writes to standard output, standard error and the log. The tests steer
 * it through this process's own environment, which the child is expected to inherit, so the
 * command tests set or unset DISPLAY before they run it. Both command tests walk a table of cases
 * through runOstrel.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "OstrelPermissionsCore/HelperLaunchConfig.h"
#include "OstrelPermissionsCore/OstrelPermissionsHelperSupport.h"
#include "Processes.h"
#include "TemporaryHome.h"
#include "XvfbServer.h"

namespace {

namespace fs = std::filesystem;
namespace support = OstrelPermissionsHelperSupport;
using ostrel::testing::FinishedProcess;
using ostrel::testing::readFile;
using ostrel::testing::runProcess;

const fs::path mainExecutable = OSTREL_MAIN_EXECUTABLE_PATH;

// A fatal assertion needs a function returning void, so this records a failure and hands back a
// default result; the calling test goes on and checks its expectations against that.
FinishedProcess runOstrel(const std::vector<std::string>& arguments) {
  const auto finished = runProcess(mainExecutable, arguments);
  if (!finished) {
    ADD_FAILURE() << "Ostrel did not finish";
    return {};
  }
  return *finished;
}

TEST(OstrelExecutable, LiesInTheBundleBesideTheHelpers) {
  EXPECT_EQ(mainExecutable, fs::path(OSTREL_BUNDLE_DIR) / "Contents" / "MacOS" / "Ostrel");
  // A permissions helper in the same folder finds this executable as the main one.
  const fs::path helper = mainExecutable.parent_path() / support::helperExecutableName;
  // Only the helper's path goes in: for a helper in Contents/MacOS the parse must give the folder
  // above Contents as the bundle and the Ostrel beside the helper as the executable.
  const HelperLaunchConfig config =
      HelperLaunchConfig::parse(std::vector<std::string>{helper.string()}, std::nullopt);
  EXPECT_EQ(config.appBundlePath, OSTREL_BUNDLE_DIR);
  EXPECT_EQ(config.mainExecutablePath, mainExecutable.string());
}

TEST(OstrelExecutable, StatusCommandPrintsOneSnapshotLine) {
  ostrel::testing::XvfbServer server;
  ASSERT_TRUE(server.running());
  struct Case {
    const char* display;  // none: unset
    bool withScreenProbe;
    bool screenRecording;
  };
  // The cases keep pointers into this string, so it has to outlive them.
  const std::string display = server.display();
  // The display alone decides the outcome here; asking for the screen probe must not change it.
  const Case cases[] = {
      {display.c_str(), false, true},
      {display.c_str(), true, true},
      {nullptr, false, false},
      {nullptr, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.display ? c.display : "no display") +
                 (c.withScreenProbe ? " with screen probe" : ""));
    if (c.display) {
      ::setenv("DISPLAY", c.display, 1);
    } else {
      ::unsetenv("DISPLAY");
    }
    const FinishedProcess finished =
        runOstrel(support::permissionStatusCLIArguments(c.withScreenProbe));
    EXPECT_EQ(finished.exitStatus, 0);
    const auto snapshot = support::snapshotFromStatusOutput(finished.standardOutput);
    ASSERT_TRUE(snapshot.has_value()) << finished.standardOutput;
    EXPECT_EQ(snapshot->screenRecording, c.screenRecording);
    EXPECT_EQ(snapshot->accessibility, c.screenRecording) << "both follow the display here";
    EXPECT_TRUE(snapshot->calendar);
    // Encoding the parsed snapshot again must give the same text, which also rules out anything
    // printed around the line.
    EXPECT_EQ(finished.standardOutput, support::encode(*snapshot) + "\n")
        << "exactly one line, nothing else";
  }
}

TEST(OstrelExecutable, RequestCommand) {
  ::unsetenv("DISPLAY");
  struct Case {
    std::vector<std::string> arguments;
    int exitStatus;
    const char* errorFragment;  // none: standard error stays empty
  };
  // Status 0 goes with a known permission, even where a hint is printed because there is no
  // display. Status 2 goes with arguments that are not accepted, including a name in the wrong
  // case such as "Camera".
  const Case cases[] = {
      {{"--request-permission", "calendar"}, 0, nullptr},
      {{"--request-permission", "screenRecording"}, 0, "screen recording"},
      {{"--request-permission", "accessibility"}, 0, "XTEST"},
      {{"--request-permission", "Camera"}, 2, "unknown permission \"Camera\""},
      {{"--request-permission", "keyboardPost"}, 2, "unknown permission"},
      {{"--request-permission"}, 2, "exactly one permission"},
      {{"--bogus"}, 2, "unknown option --bogus"},
      {{"--permission-status", "--verbose"}, 2, "unexpected argument"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    const FinishedProcess finished = runOstrel(c.arguments);
    EXPECT_EQ(finished.exitStatus, c.exitStatus);
    EXPECT_EQ(finished.standardOutput, "");
    if (c.errorFragment) {
      EXPECT_NE(finished.standardError.find(c.errorFragment), std::string::npos)
          << finished.standardError;
      if (c.exitStatus == 0) {
        // The first newline must be the last character. Empty text would pass too, as both sides
        // are then npos, but the fragment check above has already failed for it.
        EXPECT_EQ(finished.standardError.find('\n'), finished.standardError.size() - 1)
            << "a hint is one line: " << finished.standardError;
      }
    } else {
      EXPECT_EQ(finished.standardError, "");
    }
  }
}

TEST(OstrelExecutable, StartedByThePermissionsHelper) {
  ostrel::testing::TemporaryHome home;
  const FinishedProcess finished = runOstrel({std::string(support::fromPermissionsHelperOption)});
  EXPECT_EQ(finished.exitStatus, 0);
  const std::string log = readFile(home.stateHome() / "Ostrel" / "ostrel.log");
  EXPECT_NE(log.find("[INFO] app: main app started by the permissions helper pid="),
            std::string::npos)
      << log;
}

}  // namespace
