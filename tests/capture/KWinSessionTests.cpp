// The KWin adapter on a real headless KWin: a Qt window of ours is active, and the window
// system names it frontmost with its frame, layer and scale, through KWin's scripting
// interface. No screenshot portal serves this session, so the pipeline ends in the permission
// lines, naming the application KWin reported.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "HeadlessKWin.h"
#include "TemporaryHome.h"

namespace {

using ostrel::testing::HeadlessKWin;
using ostrel::testing::logLinesUnder;

TEST(KWinSession, TheActiveWindowIsFrontmostWithItsFrame) {
  ostrel::testing::TemporaryHome home;
  HeadlessKWin kwin;
  ASSERT_TRUE(kwin.running()) << kwin.problem() << " (kwin-wayland comes from scripts/setup.sh)";
  const std::string report = kwin.userCopy(OSTREL_WINDOW_REPORT);
  kwin.launch({kwin.userCopy(OSTREL_QT_TEXT_WINDOW), "--app-id", "ostrel-kde-text", "--width",
               "760", "--height", "300", "--line", "Harbour office opens at eight"},
              {"QT_QPA_PLATFORM=wayland"});

  nlohmann::json seen;
  for (int i = 0; i < 100; ++i) {
    seen = nlohmann::json::parse(kwin.runAsUser({report}).output, nullptr, false);
    if (seen.is_object() && seen.contains("frontmost") &&
        seen["frontmost"].value("name", "") == "ostrel-kde-text")
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  ASSERT_TRUE(seen.is_object() && seen.contains("frontmost")) << seen.dump();
  EXPECT_EQ(seen["frontmost"]["name"], "ostrel-kde-text");
  const int pid = seen["frontmost"].value("pid", 0);
  EXPECT_GT(pid, 0);

  // The frame is the client's 760 x 300 plus whatever decoration KWin drew around it, which
  // depends on the decoration plugins the machine has (none, Aurorae, Breeze): KWin's own
  // account of the window gives the decoration.
  const auto geometry = nlohmann::json::parse(
      kwin.evaluate("(function () { var all = workspace.clientList();"
                    " for (var i = 0; i < all.length; ++i)"
                    "   if (all[i].resourceClass == 'ostrel-kde-text')"
                    "     return {frame: all[i].frameGeometry, client: all[i].bufferGeometry};"
                    " })()")
          .value_or(""),
      nullptr, false);
  ASSERT_TRUE(geometry.is_object() && geometry.contains("frame") && geometry.contains("client"))
      << geometry.dump();
  const nlohmann::json& client = geometry["client"];
  const nlohmann::json& frame = geometry["frame"];
  EXPECT_EQ(client.value("width", 0.0), 760) << geometry.dump();
  EXPECT_EQ(client.value("height", 0.0), 300) << geometry.dump();
  const double decorationWidth = frame.value("width", 0.0) - client.value("width", 0.0);
  const double decorationHeight = frame.value("height", 0.0) - client.value("height", 0.0);
  EXPECT_GE(decorationWidth, 0);
  EXPECT_GE(decorationHeight, 0);

  bool found = false;
  for (const auto& window : seen["windows"]) {
    if (window.value("pid", 0) != pid) continue;
    found = true;
    EXPECT_EQ(window.value("width", 0.0), 760 + decorationWidth) << seen.dump();
    EXPECT_EQ(window.value("height", 0.0), 300 + decorationHeight) << seen.dump();
    EXPECT_EQ(window.value("x", 0.0), frame.value("x", -1.0)) << seen.dump();
    EXPECT_EQ(window.value("y", 0.0), frame.value("y", -1.0)) << seen.dump();
    EXPECT_EQ(window.value("layer", -1), 0);
    EXPECT_EQ(window.value("scale", 0.0), 1.0);
  }
  EXPECT_TRUE(found) << seen.dump();
  EXPECT_EQ(seen["preflight"], false) << "no screenshot portal for this desktop here";

  auto focused = kwin.runAsUser(
      {kwin.userCopy(OSTREL_OCR_TOOL), "focused", "--local", "--json", "--timeout-ms", "20000"});
  EXPECT_EQ(focused.exitStatus, 3);  // nothing the tool could capture
  auto refusal = nlohmann::json::parse(focused.output, nullptr, false);
  ASSERT_TRUE(refusal.is_object()) << focused.output;
  EXPECT_EQ(refusal["error"], "portal_missing") << focused.output;
  EXPECT_NE(refusal["message"].get<std::string>().find("xdg-desktop-portal-kde"), std::string::npos)
      << focused.output;
  // The capture's own lines; --local also logs the recogniser's warm-up ("state=").
  auto lines = logLinesUnder(kwin.home(), "focused-window OCR");
  std::erase_if(lines,
                [](const std::string& line) { return line.find(" state=") != std::string::npos; });
  EXPECT_EQ(lines,
            (std::vector<std::string>{
                "[INFO] tavik: focused-window OCR skipped - screen recording permission denied",
                "[INFO] tavik: focused-window OCR found no capturable window "
                "app=ostrel-kde-text"}));
  const auto backend = logLinesUnder(kwin.home(), "window system backend=");
  ASSERT_FALSE(backend.empty());
  EXPECT_EQ(backend.front(), "[INFO] tavik: window system backend=wayland desktop=kde");
}

}  // namespace
