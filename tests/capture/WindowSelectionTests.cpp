// The frontmost target and the window choice on plain values.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "CaptureLog.h"
#include "FakeWindowSystem.h"
#include "FrontmostTarget.h"
#include "TemporaryHome.h"
#include "WindowSelection.h"

namespace {

using namespace FocusedWindowOCRService;
using ostrel::testing::fakeWindow;

// Puts the window at the origin and on layer 0 unless told otherwise. Negative and NaN sizes pass
// through unchanged, since some cases are about exactly those.
WindowSelectionCandidate candidate(double width, double height, std::int64_t layer = 0) {
  return {WindowRect{0, 0, width, height}, layer};
}

// The table fixes a choice in two passes. The first takes the earliest window on layer 0 that is
// at least 96 by 64; if there is none, the second takes the largest area on any layer.
TEST(PreferredWindowIndex, FollowsTheChoiceRule) {
  struct Case {
    const char* name;
    std::vector<WindowSelectionCandidate> candidates;
    // An index into the case's own list; nothing is expected only for the empty list.
    std::optional<std::size_t> expected;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // In the third row 95.9 misses the minimum width, and 95.9 * 64 is about 6138 against 100, so
  // index 0 wins by area. Sizes of 40 by 20 and 20 by 40 both give 800, and the earlier one stays.
  // The window on layer -1 fails the first pass but wins the second with 480000 against 9025.
  const std::vector<Case> cases{
      {"empty list", {}, std::nullopt},
      {"exactly 96 x 64 on layer 0 qualifies", {candidate(500, 500, 3), candidate(96, 64)}, 1},
      {"95.9 wide does not qualify", {candidate(95.9, 64), candidate(10, 10)}, 0},
      {"first qualifying wins over a later larger one",
       {candidate(200, 100), candidate(900, 900)},
       0},
      {"a large raised window before a small qualifying one",
       {candidate(1200, 800, 25), candidate(100, 70)},
       1},
      {"negative sizes count by magnitude", {candidate(-300, -200)}, 0},
      {"negative sizes pass the first pass", {candidate(50, 50), candidate(-300, -200)}, 1},
      {"no qualifier: largest area", {candidate(10, 10), candidate(90, 60), candidate(50, 50)}, 1},
      {"no qualifier: equal largest areas keep the first",
       {candidate(10, 10), candidate(40, 20), candidate(20, 40)},
       1},
      {"no qualifier: the largest on a raised layer still wins",
       {candidate(90, 60), candidate(2000, 1000, 8)},
       1},
      {"a single tiny raised window", {candidate(10, 10, 3)}, 0},
      {"a below-layer window never passes the first pass",
       {candidate(800, 600, -1), candidate(95, 95)},
       0},
      {"an unmeasurable frame is never the largest", {candidate(20, 20), candidate(nan, nan)}, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(preferredWindowIndex(c.candidates), c.expected) << c.name;
}

// Windows that are off screen, without an owner, of another process or under one point in a
// direction are dropped before the choice. Otherwise a large foreign window could win by area.
TEST(FrontmostWindow, KeepsOnlyVisibleWindowsOfTheProcessThenChooses) {
  // Each rejected window is 800 by 600 on layer 0 or fails in one dimension alone, so it has a
  // single reason to be dropped.
  ShareableWindow offScreen = fakeWindow(7, {0, 0, 800, 600});
  offScreen.isOnScreen = false;
  ShareableWindow ownerless = fakeWindow(7, {0, 0, 800, 600});
  ownerless.owningProcessID.reset();
  ShareableWindow otherProcess = fakeWindow(8, {0, 0, 800, 600});
  // Width and height have to reach one point separately: 0.5 by 600 has an area of 300 and is
  // still dropped. The tiny window below sits exactly on the limit and is kept.
  ShareableWindow narrow = fakeWindow(7, {0, 0, 0.5, 600});
  ShareableWindow low = fakeWindow(7, {0, 0, 600, 0.9});
  ShareableWindow small = fakeWindow(7, {0, 0, 50, 40});
  ShareableWindow raised = fakeWindow(7, {0, 0, 300, 200}, 3);
  ShareableWindow main = fakeWindow(7, {0, 0, 640, 400});
  ShareableWindow second = fakeWindow(7, {0, 0, 1000, 700});
  ShareableWindow tiny = fakeWindow(7, {0, 0, 1, 1});

  struct Case {
    const char* name;
    std::vector<ShareableWindow> windows;
    std::optional<std::uint64_t> expected;
  };
  // With small and raised left over, neither qualifies: one is under 96 by 64, the other is on
  // layer 3. Area decides, 60000 against 2000. With main and second both qualify, and list order
  // beats the larger 1000 by 700.
  const std::vector<Case> cases{
      {"nothing listed", {}, std::nullopt},
      {"only windows that never qualify",
       {offScreen, ownerless, otherProcess, narrow, low},
       std::nullopt},
      {"filtered ones do not take part", {offScreen, otherProcess, small, main}, main.windowID},
      {"a raised window above the main one", {raised, main}, main.windowID},
      {"first qualifying in list order", {main, second}, main.windowID},
      {"no qualifier: the largest kept window", {small, raised, otherProcess}, raised.windowID},
      {"exactly 1 point wide and high is kept", {tiny}, tiny.windowID},
  };
  for (const auto& c : cases) {
    auto chosen = frontmostWindow(c.windows, 7);
    // Nothing chosen and a chosen id are brought into one optional, so a single comparison covers
    // both; the empty result is never dereferenced.
    EXPECT_EQ(chosen ? std::optional(chosen->windowID) : std::nullopt, c.expected) << c.name;
  }
}

// The program's own identifier is compared exactly, so "ostrel" is still a target for "Ostrel". A
// missing name becomes "unknown" and does not prevent a target.
TEST(ResolveFrontmostTarget, NamesTheFrontmostApplicationUnlessItIsThisProgram) {
  ostrel::testing::TemporaryHome home;
  struct Case {
    const char* name;
    std::optional<RunningApplication> frontmost;
    // An empty string means that the program has no identifier set; then even an application
    // called Ostrel is accepted as the target.
    std::string ownIdentifier;
    std::optional<Target> expected;
  };
  const std::vector<Case> cases{
      {"no frontmost application", std::nullopt, "Ostrel", std::nullopt},
      {"this program is frontmost", RunningApplication{42, "Ostrel", "Ostrel"}, "Ostrel",
       std::nullopt},
      {"own identifier unset", RunningApplication{42, "Ostrel", "Ostrel"}, "",
       Target{42, "Ostrel"}},
      {"frontmost without identifier", RunningApplication{42, std::nullopt, "Editor"}, "Ostrel",
       Target{42, "Editor"}},
      {"another application", RunningApplication{43, "Editor", "Editor"}, "Ostrel",
       Target{43, "Editor"}},
      {"identifiers differ only in case", RunningApplication{44, "ostrel", "ostrel"}, "Ostrel",
       Target{44, "ostrel"}},
      {"no name", RunningApplication{45, std::nullopt, std::nullopt}, "", Target{45, "unknown"}},
  };
  for (const auto& c : cases) {
    ostrel::testing::FakeWindowSystem system;
    system.frontmost = c.frontmost;
    EXPECT_EQ(resolveFrontmostTarget(system, c.ownIdentifier, {}), c.expected) << c.name;
  }
  // The log of all seven cases together. The first two leave one line each, in table order, and
  // the five that yield a target must leave none.
  EXPECT_EQ(ostrel::testing::capturedLogLines(),
            (std::vector<std::string>{
                "[DEBUG] tavik: focused-window OCR skipped - no frontmost app",
                "[DEBUG] tavik: focused-window OCR skipped - Ostrel is frontmost"}));
}

}  // namespace
