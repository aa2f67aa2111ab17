// The accessibility adapter (the GNOME way) on a real accessibility bus: a Qt window with
// AT-SPI on, in a headless sway session that calls itself GNOME. The bus names the active
// application; Wayland toolkits do not know where their windows are, so the whole output is
// read and the log says so.
#include <gtest/gtest.h>

#include "HeadlessSway.h"
#include "TemporaryHome.h"
#include "TestWindowProcess.h"

namespace {

using ostrel::testing::characterErrorRate;
using ostrel::testing::logLinesUnder;

TEST(AccessibilityPipeline, TheActiveApplicationIsReadFromItsWholeOutput) {
  ostrel::testing::TemporaryHome home;
  ostrel::testing::HeadlessSway sway;
  ASSERT_TRUE(sway.running()) << sway.problem();
  ASSERT_TRUE(sway.allowScreenshots(true));
  ASSERT_TRUE(sway.enableAccessibility());
  ASSERT_TRUE(sway.showKnownLines(sway.userCopy(OSTREL_QT_TEXT_WINDOW), "ostrel-a11y-text",
                                  "wayland", std::chrono::milliseconds(700)));
  const std::string expected = ostrel::testing::knownText();

  auto outcome = sway.runAsUser(
      {sway.userCopy(OSTREL_OCR_TOOL), "focused", "--local", "--timeout-ms", "60000"},
      {"XDG_CURRENT_DESKTOP=GNOME"});
  EXPECT_EQ(outcome.exitStatus, 0);
  EXPECT_LT(characterErrorRate(outcome.output, expected), 0.05) << outcome.output;
  EXPECT_EQ(logLinesUnder(sway.home(), "window system backend=").front(),
            "[INFO] tavik: window system backend=wayland desktop=gnome");
  const auto whole = logLinesUnder(sway.home(), "reads the whole output");
  ASSERT_EQ(whole.size(), 1u);
  const auto captured = logLinesUnder(sway.home(), "focused-window OCR captured");
  ASSERT_EQ(captured.size(), 1u);
  EXPECT_NE(captured[0].find("image=1280x800"), std::string::npos) << captured[0];
  const std::string app = captured[0].substr(captured[0].find("app="));
  EXPECT_EQ(whole[0],
            "[INFO] tavik: focused-window OCR reads the whole output - window frame "
            "unknown " +
                app.substr(0, app.find(' ')));
}

}  // namespace
