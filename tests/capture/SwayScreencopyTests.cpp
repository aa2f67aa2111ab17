// The compositor's own copy on sway: with no session bus at all there is no permission store
// and no portal, so a read that works went through screencopy; the probe says so too.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "HeadlessSway.h"
#include "TemporaryHome.h"
#include "TestWindowProcess.h"

namespace {

using ostrel::testing::characterErrorRate;
using ostrel::testing::logLinesUnder;

TEST(SwayScreencopy, WithoutAnyPermissionStoreTheCompositorsCopyServes) {
  ostrel::testing::TemporaryHome home;
  ostrel::testing::HeadlessSway sway(ostrel::testing::HeadlessSway::Options{.portal = false});
  ASSERT_TRUE(sway.running()) << sway.problem();
  ASSERT_TRUE(
      sway.showKnownLines(sway.userCopy(OSTREL_QT_TEXT_WINDOW), "ostrel-native-text", "wayland"));
  const std::string expected = ostrel::testing::knownText();

  auto outcome = sway.runAsUser(
      {sway.userCopy(OSTREL_OCR_TOOL), "focused", "--local", "--timeout-ms", "60000"});
  EXPECT_EQ(outcome.exitStatus, 0);
  EXPECT_LT(characterErrorRate(outcome.output, expected), 0.05) << outcome.output;
  const auto captured = logLinesUnder(sway.home(), "focused-window OCR captured");
  ASSERT_EQ(captured.size(), 1u);
  EXPECT_NE(captured[0].find("image=760x300 pointScale=1.00"), std::string::npos) << captured[0];

  auto status = sway.runAsUser({sway.userCopy(OSTREL_MAIN_EXECUTABLE), "--permission-status"});
  auto snapshot = nlohmann::json::parse(status.output, nullptr, false);
  ASSERT_TRUE(snapshot.is_object()) << status.output;
  EXPECT_EQ(snapshot["screenRecording"], true);
}

}  // namespace
