// Sizing, scale and failure paths of the window capture on a fake window system.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "CaptureLog.h"
#include "FakeWindowSystem.h"
#include "ImageCodec.h"
#include "TemporaryHome.h"
#include "WindowImageCapture.h"

namespace {

using namespace FocusedWindowOCRService;
using ostrel::testing::fakeWindow;
using ostrel::testing::FakeWindowSystem;

// The target and the fixture's window share this id; a window of some other process is made with
// pid + 1.
constexpr std::int32_t pid = 314;

// googletest builds a new fixture for each test, so windows, scale and capture functions set on
// the fake in one test don't reach the next. The home is declared first and therefore outlives the
// fake system.
class WindowImageCapture : public ::testing::Test {
 protected:
  WindowImageCapture() {
    // One 640 by 400 window is the default. Cases without a usable content rectangle fall back to
    // this frame, so their expected sizes depend on these numbers.
    system.windows = std::vector<ShareableWindow>{fakeWindow(pid, {10, 20, 640, 400})};
  }
  ostrel::testing::TemporaryHome home;
  FakeWindowSystem system;
};

// The size asked of the window system is the content rectangle times the scale, rounded per side,
// with the scale first raised to at least 1.
TEST_F(WindowImageCapture, RequestsThePointSizeTimesTheClampedScale) {
  struct Case {
    float scale;
    std::optional<WindowRect> content;
    double expectedScale;
    std::int64_t width, height;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // In the first row 100.25 * 2 is 200.5 and becomes 201. A scale of 0.5 counts as 1, so 50.5
  // becomes 51. NaN also counts as 1. In the fifth row 0.4 * 1.5 is 0.6 and rounds to 1, while 0.2
  // * 1.5 is 0.3, rounds to 0 and is lifted to 1. Negative sides count by magnitude: -100 * 1.25
  // gives 125.
  const std::vector<Case> cases{
      {2.0f, WindowRect{0, 0, 100.25, 50.5}, 2.0, 201, 101},  // halves round away from zero
      {1.0f, WindowRect{0, 0, 100.5, 50.4}, 1.0, 101, 50},
      {0.5f, WindowRect{0, 0, 100.25, 50.5}, 1.0, 100, 51},
      {nan, WindowRect{0, 0, 300, 200}, 1.0, 300, 200},
      {1.5f, WindowRect{0, 0, 0.4, 0.2}, 1.5, 1, 1},    // raised to one pixel
      {1.0f, std::nullopt, 1.0, 640, 400},              // no content rectangle: the frame
      {2.0f, WindowRect{5, 5, 0, 30}, 2.0, 1280, 800},  // empty content rectangle: the frame
      {1.25f, WindowRect{0, 0, -100, -40}, 1.25, 125, 50},
  };
  for (const auto& c : cases) {
    system.info = {c.scale, c.content};
    auto captured = captureFocusedWindowImage(Target{pid, "App"}, system, {});
    // The outer value says the call did not fail, the inner one that there is an image. The &&
    // keeps the inner test from running on an error.
    ASSERT_TRUE(captured.has_value() && captured->has_value()) << c.scale;
    EXPECT_EQ((*captured)->pointPixelScale, c.expectedScale);
    EXPECT_EQ(system.requestedSize(), std::make_pair(c.width, c.height)) << c.scale;
    EXPECT_EQ((*captured)->image->width(), c.width);
  }
}

// At scale 2 the request would be 640 by 400, but the fake delivers 333 by 111. The result must
// take its size from the bitmap and not from the request.
TEST_F(WindowImageCapture, TheBitmapDeliveredIsReturnedAtItsOwnSize) {
  system.info = {2.0f, WindowRect{0, 0, 320, 200}};
  system.capture = [](const ShareableWindow&, std::int64_t, std::int64_t) {
    return WindowSystemResult<std::optional<Bitmap>>(ostrel::testing::whiteBitmap(333, 111));
  };
  auto captured = captureFocusedWindowImage(Target{pid, "App"}, system, {});
  ASSERT_TRUE(captured.has_value() && captured->has_value());
  EXPECT_EQ((*captured)->image->width(), 333);
  EXPECT_EQ((*captured)->image->height(), 111);
}

// An error and an empty capture are different endings: failures of the window system come back as
// errors, while a missing window, a missing image or an impossible size gives success without an
// image.
TEST_F(WindowImageCapture, NothingToCaptureAndFailuresOfTheWindowSystem) {
  // An arbitrary domain and number, so the test shows that the list's error is passed on unchanged
  // and not replaced by one of the capture's own.
  const OCRErrorCode listFailure{"X", 7};
  const OCRErrorCode captureFailure = errorCode(WindowCaptureError::captureFailed);
  struct Case {
    const char* name;
    std::function<void(FakeWindowSystem&)> arrange;
    std::optional<OCRErrorCode> error;  // nothing: an empty capture
  };
  const std::vector<Case> cases{
      {"no window of the process", [](auto& s) { s.windows = std::vector{fakeWindow(pid + 1)}; },
       std::nullopt},
      {"the window list fails", [&](auto& s) { s.windows = std::unexpected(listFailure); },
       listFailure},
      {"the capture fails",
       [&](auto& s) {
         // The function stored in the fake refers to captureFailure by reference. That holds
         // because captureFailure lives until the end of the test and each fake ends with its
         // round.
         s.capture = [&](const ShareableWindow&, std::int64_t, std::int64_t) {
           return WindowSystemResult<std::optional<Bitmap>>(std::unexpected(captureFailure));
         };
       },
       captureFailure},
      {"the window system delivers no image",
       [](auto& s) {
         s.capture = [](const ShareableWindow&, std::int64_t, std::int64_t) {
           return WindowSystemResult<std::optional<Bitmap>>(std::nullopt);
         };
       },
       std::nullopt},
      {"a frame too large for any bitmap",
       [](auto& s) {
         // A width of 1e12 points is a finite number that no bitmap can have; the capture must end
         // empty here, not with an error.
         s.windows = std::vector{fakeWindow(pid, {0, 0, 1e12, 100})};
       },
       std::nullopt},
  };
  for (const auto& c : cases) {
    // A new fake for each case keeps a failing capture function from leaking into the next one. It
    // starts with the fixture's window, so cases that replace only the capture still have
    // something to choose.
    FakeWindowSystem fake;
    fake.windows = system.windows;
    c.arrange(fake);
    auto captured = captureFocusedWindowImage(Target{pid, "App"}, fake, {});
    if (c.error) {
      ASSERT_FALSE(captured.has_value()) << c.name;
      EXPECT_EQ(captured.error(), *c.error) << c.name;
    } else {
      ASSERT_TRUE(captured.has_value()) << c.name;
      EXPECT_FALSE(captured->has_value()) << c.name;
    }
  }
  // Checked after the loop, so it covers all the cases: none of these endings may write a log line
  // at this level, errors included.
  EXPECT_TRUE(ostrel::testing::capturedLogLines().empty());
}

// Both call counters must stay at zero, which shows that permission is checked before the window
// list is even asked for. The refusal is an empty result with one log line, not an error.
TEST_F(WindowImageCapture, WithoutPermissionNothingIsListedOrCaptured) {
  system.permitted = false;
  auto captured = captureFocusedWindowImage(Target{pid, "App"}, system, {});
  ASSERT_TRUE(captured.has_value());
  EXPECT_FALSE(captured->has_value());
  EXPECT_EQ(system.listCalls, 0);
  EXPECT_EQ(system.captureCalls, 0);
  EXPECT_EQ(ostrel::testing::capturedLogLines(),
            std::vector<std::string>{
                "[INFO] tavik: focused-window OCR skipped - screen recording permission denied"});
}

TEST_F(WindowImageCapture, SaysWhyThereIsNoWindowToCapture) {
  ShareableWindow minimized = fakeWindow(pid);
  // A minimised window is off screen as well, so both flags are set. The case below then proves
  // that being minimised is reported ahead of merely being off screen.
  minimized.isOnScreen = false;
  minimized.isMinimized = true;
  ShareableWindow elsewhere = fakeWindow(pid);
  elsewhere.isOnScreen = false;
  struct Case {
    const char* name;
    std::vector<ShareableWindow> windows;
    bool processGone;
    bool permitted;
    CaptureEnding ending;
  };
  const Case cases[] = {
      {"no such process", {fakeWindow(pid + 1)}, true, true, CaptureEnding::noSuchProcess},
      {"a windowless process", {fakeWindow(pid + 1)}, false, true, CaptureEnding::noWindow},
      {"minimised", {minimized, fakeWindow(pid + 1)}, false, true, CaptureEnding::windowMinimized},
      {"off screen", {elsewhere}, false, true, CaptureEnding::windowNotOnScreen},
      {"no screen access", {fakeWindow(pid)}, false, false, CaptureEnding::screenCaptureDenied},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The fixture's fake is reused here, so windows, gone processes and permission are all set
    // anew in each round.
    system.windows = c.windows;
    system.goneProcesses =
        c.processGone ? std::vector<std::int32_t>{pid} : std::vector<std::int32_t>{};
    system.permitted = c.permitted;
    // A new outcome per round, so an ending left from the previous case can't satisfy the check.
    CaptureOutcome outcome;
    auto captured = captureFocusedWindowImage(Target{pid, "Editor"}, system, {}, &outcome);
    ASSERT_TRUE(captured.has_value());
    EXPECT_FALSE(captured->has_value());
    // Compared as text, so a mismatch prints the names of the endings.
    EXPECT_EQ(toString(outcome.ending), toString(c.ending));
  }
}

TEST(PngData, EncodesTheBitmapLosslessly) {
  Bitmap bitmap = ostrel::testing::whiteBitmap(37, 21);
  // One pixel with four different bytes in an otherwise white bitmap, off the diagonal: swapped
  // channels, or rows and columns exchanged, would show up when it is read back at the same place.
  bitmap.row(5)[7] = 0xff123456;
  auto png = pngData(bitmap);
  ASSERT_TRUE(png.has_value());
  auto decoded = decodePNG(*png);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(decoded->width(), 37);
  EXPECT_EQ(decoded->height(), 21);
  EXPECT_EQ(decoded->row(5)[7], 0xff123456u);
}

}  // namespace
