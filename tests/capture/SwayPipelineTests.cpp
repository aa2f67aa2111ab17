// The focused-window pipeline and the permission probe on a real headless sway with the
// screenshot portal: a native Wayland window and an XWayland window of known lines, read by
// the command-line tool running as the session's user.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "CaptureLog.h"
#include "HeadlessSway.h"
#include "TemporaryHome.h"
#include "TestWindowProcess.h"

namespace {

using ostrel::testing::characterErrorRate;
using ostrel::testing::HeadlessSway;
using ostrel::testing::lineMatches;

constexpr double acceptableErrorRate = 0.05;
constexpr const char* nativeWindow = "ostrel-native-text";
constexpr const char* xwaylandWindow = "ostrel-xwayland-text";

using ostrel::testing::knownText;

class SwayPipelines : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sway.running()) << sway.problem() << " (sway, xdg-desktop-portal-wlr, grim, "
                                << "pipewire and xwayland come from scripts/setup.sh)";
    ASSERT_TRUE(sway.allowScreenshots(true));
    tool = sway.userCopy(OSTREL_OCR_TOOL);
    textWindow = sway.userCopy(OSTREL_QT_TEXT_WINDOW);
  }

  // Shows the known lines in a window named `name` on `platform` with the focus; its node.
  nlohmann::json showKnownLines(const std::string& name, const std::string& platform) {
    auto node = sway.showKnownLines(textWindow, name, platform);
    EXPECT_TRUE(node.has_value()) << name << " did not show";
    return node.value_or(nlohmann::json{});
  }

  ostrel::testing::CommandOutcome focused() {
    return sway.runAsUser({tool, "focused", "--local", "--timeout-ms", "60000"});
  }

  // The OCR log lines of the session's user that hold `text`, without time stamps.
  std::vector<std::string> logLinesContaining(const std::string& text) {
    return ostrel::testing::logLinesUnder(sway.home(), text);
  }

  ostrel::testing::TemporaryHome home;
  HeadlessSway sway;
  std::string tool;
  std::string textWindow;
};

TEST_F(SwayPipelines, TheFocusedNativeWindowIsReadAtItsDensity) {
  showKnownLines(nativeWindow, "wayland");
  struct Case {
    const char* mode;  // the same 1280 x 800 points at either scale
    const char* image;
  };
  for (const Case& c : {Case{"1280x800 scale 1", "760x300 pointScale=1.00"},
                        Case{"2560x1600 scale 2", "1520x600 pointScale=2.00"}}) {
    ASSERT_TRUE(sway.command(std::string("output HEADLESS-1 resolution ") + c.mode));
    std::this_thread::sleep_for(std::chrono::milliseconds(700));  // Qt draws at the new scale
    auto outcome = focused();
    EXPECT_EQ(outcome.exitStatus, 0) << c.mode;
    EXPECT_LT(characterErrorRate(outcome.output, knownText()), acceptableErrorRate)
        << outcome.output;
    auto captured = logLinesContaining(std::string("image=") + c.image);
    ASSERT_EQ(captured.size(), 1u)
        << c.mode << ": " << logLinesContaining("focused-window OCR captured").back();
    EXPECT_TRUE(lineMatches(
        captured[0],
        "[INFO] tavik: focused-window OCR captured app=ostrel-native-text chars=# "
        "spatialLines=4 recognizer=* accurateAttempts=# errorDomain=none errorCode=0 image=* "
        "pointScale=* path=local captureMs=# recognitionMs=# totalMs=# visionState=*"))
        << captured[0];
  }
  EXPECT_EQ(logLinesContaining("window system ").front(),
            "[INFO] tavik: window system backend=wayland desktop=wlroots");
}

TEST_F(SwayPipelines, AnXWaylandWindowIsStillFound) {
  const auto node = showKnownLines(xwaylandWindow, "xcb");
  ASSERT_EQ(node.value("shell", ""), "xwayland");
  auto outcome = focused();
  EXPECT_EQ(outcome.exitStatus, 0);
  EXPECT_LT(characterErrorRate(outcome.output, knownText()), acceptableErrorRate) << outcome.output;

  auto window = sway.runAsUser({tool, "window", "--pid", std::to_string(node.value("pid", 0)),
                                "--json", "--local", "--timeout-ms", "60000"});
  EXPECT_EQ(window.exitStatus, 0);
  auto json = nlohmann::json::parse(window.output, nullptr, false);
  ASSERT_TRUE(json.is_object()) << window.output;
  EXPECT_EQ(json["image"]["width"], 760);
  EXPECT_EQ(json["image"]["height"], 300);
  EXPECT_LT(characterErrorRate(json["text"].get<std::string>(), knownText()), acceptableErrorRate);
}

TEST_F(SwayPipelines, WithoutThePortalsGrantTheCaptureIsDenied) {
  showKnownLines(nativeWindow, "wayland");
  ASSERT_TRUE(sway.allowScreenshots(false));
  auto outcome = sway.runAsUser({tool, "focused", "--local", "--json", "--timeout-ms", "60000"});
  EXPECT_EQ(outcome.exitStatus, 3);  // nothing the tool could capture
  // The cause, and how to grant screenshots where the portal asks nobody.
  auto refusal = nlohmann::json::parse(outcome.output, nullptr, false);
  ASSERT_TRUE(refusal.is_object()) << outcome.output;
  EXPECT_EQ(refusal["error"], "screenshots_not_granted");
  EXPECT_NE(refusal["message"].get<std::string>().find("PermissionStore.SetPermission screenshot"),
            std::string::npos)
      << outcome.output;
  // The capture's own lines; --local also logs the recogniser's warm-up ("state=").
  auto lines = logLinesContaining("focused-window OCR");
  std::erase_if(lines,
                [](const std::string& line) { return line.find(" state=") != std::string::npos; });
  EXPECT_EQ(lines,
            (std::vector<std::string>{
                "[INFO] tavik: focused-window OCR skipped - screen recording permission denied",
                "[INFO] tavik: focused-window OCR found no capturable window "
                "app=ostrel-native-text"}));
}

TEST_F(SwayPipelines, TheProbeAnswersForTheWaylandSession) {
  const std::string ostrel = sway.userCopy(OSTREL_MAIN_EXECUTABLE);
  auto before =
      nlohmann::json::parse(sway.runAsUser({ostrel, "--permission-status"}).output, nullptr, false);
  ASSERT_TRUE(before.is_object());
  EXPECT_EQ(before["accessibility"], false) << "assistive technologies are off at first";
  ASSERT_TRUE(sway.enableAccessibility());
  auto granted = sway.runAsUser({ostrel, "--permission-status"});
  ASSERT_EQ(granted.exitStatus, 0);
  auto snapshot = nlohmann::json::parse(granted.output, nullptr, false);
  ASSERT_TRUE(snapshot.is_object()) << granted.output;
  std::cout << "probe on headless sway: " << snapshot.dump() << "\n";
  EXPECT_EQ(snapshot["screenRecording"], true);
  EXPECT_EQ(snapshot["accessibility"], true);

  // The request goes to the portal; with the store saying no it answers at once.
  ASSERT_TRUE(sway.allowScreenshots(false));
  auto request = sway.runAsUser({ostrel, "--request-permission", "screenRecording"}, {},
                                std::chrono::seconds(30));
  EXPECT_EQ(request.exitStatus, 0);
  auto denied =
      nlohmann::json::parse(sway.runAsUser({ostrel, "--permission-status"}).output, nullptr, false);
  ASSERT_TRUE(denied.is_object());
  EXPECT_EQ(denied["screenRecording"], false);
  EXPECT_EQ(denied["accessibility"], true);
}

}  // namespace
