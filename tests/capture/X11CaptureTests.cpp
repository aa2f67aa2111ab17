// The X11 backend against a real X server: frontmost application, window choice, capture size
// at two scales, covered and 32-bit windows, no window manager, no display.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <thread>

#include "CaptureLog.h"
#include "FrontmostTarget.h"
#include "OstrelOCRCore/FocusedWindowCapture.h"
#include "TemporaryHome.h"
#include "TestWindowProcess.h"
#include "WindowImageCapture.h"
#include "WindowSelection.h"
#include "XvfbServer.h"

namespace {

using namespace FocusedWindowOCRService;
using ostrel::testing::TestWindowProcess;
using ostrel::testing::XvfbServer;
namespace x11 = ostrel::testing::x11;

// Each test gets its own X server. The members are destroyed in reverse order, after the test
// body's locals, so the window processes made in a test are gone before the server stops.
class X11Capture : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp makes googletest skip the test body, so no test runs against a
    // missing server.
    ASSERT_TRUE(server.running()) << "Xvfb and openbox are needed (scripts/setup.sh)";
    // The display has to be exported before a window system is chosen, since the choice reads the
    // environment.
    server.exportDisplay();
    // Chosen afresh for this test's display, as a program starting on it would.
    setWindowSystem(nullptr);
  }

  // Turns an error into a test failure plus an empty result. Tests that expect an empty capture
  // therefore still fail if it was empty because of an error. The check is not a fatal one because
  // googletest's ASSERT macros can't be used in a function that returns a value.
  std::optional<CapturedWindowImage> capture(pid_t pid) {
    auto captured = captureFocusedWindowImage(Target{pid, "test"}, {});
    EXPECT_TRUE(captured.has_value()) << (captured ? "" : errorDescription(captured.error()));
    return captured ? *captured : std::nullopt;
  }

  ostrel::testing::TemporaryHome home;
  XvfbServer server{XvfbServer::Options{.width = 1600, .height = 1000, .depth = 24}};
};

// Takes the options by value and appends the arguments for the known text lines, so windows made
// this way have something to compare or read.
std::vector<std::string> withLines(std::vector<std::string> arguments) {
  auto lines = ostrel::testing::knownLineArguments();
  arguments.insert(arguments.end(), lines.begin(), lines.end());
  return arguments;
}

// Pixels whose colour differs by more than a little in any channel.
int differingPixels(const Bitmap& a, const Bitmap& b) {
  int differing = 0;
  // The loops run over the size of a, so b must be at least as large. Callers assert the sizes
  // first.
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      std::uint32_t p = a.row(y)[x], q = b.row(y)[x];
      for (int shift = 0; shift < 32; shift += 8) {
        // A channel may be off by up to 8 of 255: a difference of 8 still counts as equal, 9 does
        // not. Alpha is compared like the colours.
        if (std::abs(int((p >> shift) & 0xff) - int((q >> shift) & 0xff)) > 8) {
          ++differing;
          // Leaves only the channel loop, so a pixel counts once however many of its channels
          // differ.
          break;
        }
      }
    }
  }
  return differing;
}

// An exact match of all 32 bits, alpha included; a red that is not fully opaque would not be
// counted as 0xffff0000.
int pixelsOfColour(const Bitmap& bitmap, std::uint32_t colour) {
  int count = 0;
  for (int y = 0; y < bitmap.height(); ++y)
    for (int x = 0; x < bitmap.width(); ++x) count += bitmap.row(y)[x] == colour;
  return count;
}

// The name of the target comes from the window's class. An empty class must still give a target,
// with the name "unknown".
TEST_F(X11Capture, FrontmostTargetIsTheActiveWindowsProcessAndClass) {
  struct Case {
    std::string windowClass;
    std::string expectedName;
  };
  for (const Case& c : {Case{"OstrelTestWindow", "OstrelTestWindow"}, Case{"", "unknown"}}) {
    // The window belongs to one round and is closed before the next one opens, so two test windows
    // never compete for being active.
    TestWindowProcess window({"--class", c.windowClass});
    ASSERT_TRUE(window.ready());
    ASSERT_TRUE(x11::activate(window.window()));
    std::optional<Target> target = resolveFrontmostTarget({});
    ASSERT_TRUE(target.has_value()) << c.windowClass;
    EXPECT_EQ(target->processID, window.pid());
    EXPECT_EQ(target->appName, c.expectedName);
  }
}

TEST_F(X11Capture, TheProgramsOwnIdentifierFrontmostGivesNoTargetAWindowWithoutPidOne) {
  {
    TestWindowProcess window({"--class", "Ostrel"});
    ASSERT_TRUE(window.ready() && x11::activate(window.window()));
    // The identifier is a setting of the whole test process. Clearing it again below does two
    // things: it shows that the same window is then accepted, and it keeps the name out of later
    // steps.
    setRunningApplicationIdentifier("Ostrel");
    EXPECT_FALSE(resolveFrontmostTarget({}).has_value());
    setRunningApplicationIdentifier("");
    EXPECT_TRUE(resolveFrontmostTarget({}).has_value());
  }
  {
    // No _NET_WM_PID (as xmessage): the X server still knows the client's process.
    TestWindowProcess window(withLines({"--no-pid", "--width", "500", "--height", "200"}));
    ASSERT_TRUE(window.ready() && x11::activate(window.window()));
    auto target = resolveFrontmostTarget({});
    ASSERT_TRUE(target.has_value());
    EXPECT_EQ(target->processID, window.pid());
    auto image = capture(window.pid());
    ASSERT_TRUE(image.has_value());
    // The width of 500 ties the image to this window, so finding the process without the property
    // really led to the right capture.
    EXPECT_EQ(image->image->width(), 500);
  }
  // The one refused target is the only thing logged; the successful lookups and the capture add no
  // line here.
  EXPECT_EQ(ostrel::testing::capturedLogLines(),
            (std::vector<std::string>{
                "[DEBUG] tavik: focused-window OCR skipped - Ostrel is frontmost"}));
  // Although several calls used the window system, the line on the chosen backend appears once, at
  // the first use after SetUp reset the choice.
  EXPECT_EQ(ostrel::testing::capturedLogLinesStartingWith("window system "),
            std::vector<std::string>{"[INFO] tavik: window system backend=x11 desktop=other"});
}

TEST_F(X11Capture, TheMainWindowWinsOverASmallerAboveWindowOfTheSameProcess) {
  TestWindowProcess window({"--width", "500", "--height", "300", "--companion"});
  ASSERT_TRUE(window.ready());
  auto windows = windowSystem()->shareableWindows(false, true, {});
  ASSERT_TRUE(windows.has_value());
  std::vector<ShareableWindow> own;
  // Filtering keeps the order of the list, which runs from front to back. The checks by index
  // below depend on that.
  for (const auto& listed : *windows)
    if (listed.owningProcessID == window.pid()) own.push_back(listed);
  // Fatal on purpose, since the two entries are read by index right after it.
  ASSERT_EQ(own.size(), 2u);
  // The companion is stacked on top and sits on a raised layer.
  EXPECT_GT(own[0].windowLayer, 0);
  EXPECT_EQ(own[0].frame.width, 200);
  EXPECT_EQ(own[1].windowLayer, 0);
  EXPECT_EQ(own[1].windowID, window.window());
  EXPECT_EQ(own[1].frame.width, 500);
  EXPECT_EQ(own[1].frame.height, 300);

  // The companion comes first in the list but is on a raised layer, so the pass for layer 0 skips
  // it and reaches the main window behind it.
  std::optional<ShareableWindow> chosen = frontmostWindow(*windows, window.pid());
  ASSERT_TRUE(chosen.has_value());
  EXPECT_EQ(chosen->windowID, window.window());
  auto image = capture(window.pid());
  ASSERT_TRUE(image.has_value());
  EXPECT_EQ(image->image->width(), 500);
  EXPECT_EQ(image->image->height(), 300);
}

// The scale changes the points in which a window is listed, not the pixels captured: the image
// stays 640 by 360 throughout.
TEST_F(X11Capture, CaptureSizeIsTheWindowSizeAtScaleOneAndTwo) {
  struct Case {
    int dpi;
    double scale;
  };
  TestWindowProcess window(withLines({"--width", "640", "--height", "360"}));
  ASSERT_TRUE(window.ready());
  // 96 dpi is scale 1, so 192 gives 2. 72 would give 0.75 and is raised to 1.
  for (const Case& c : {Case{96, 1.0}, Case{192, 2.0}, Case{72, 1.0}}) {
    // The window stays open while the setting changes, so the scale must be read again for each
    // capture and may not be kept from the first.
    x11::setXftDpi(c.dpi);
    auto image = capture(window.pid());
    ASSERT_TRUE(image.has_value()) << c.dpi;
    EXPECT_EQ(image->pointPixelScale, c.scale) << c.dpi;
    EXPECT_EQ(image->image->width(), 640) << c.dpi;
    EXPECT_EQ(image->image->height(), 360) << c.dpi;
    // The listed frame is in points.
    auto windows = windowSystem()->shareableWindows(false, true, {});
    ASSERT_TRUE(windows.has_value());
    auto chosen = frontmostWindow(*windows, window.pid());
    ASSERT_TRUE(chosen.has_value());
    // At 192 dpi the frame is 320 by 180 points; times 2 it leads back to the 640 by 360 pixels
    // checked above.
    EXPECT_EQ(chosen->frame.width, 640 / c.scale);
    EXPECT_EQ(chosen->frame.height, 360 / c.scale);
  }
}

TEST_F(X11Capture, AWindowHalfCoveredByAnotherIsCapturedWhole) {
  TestWindowProcess window(
      withLines({"--x", "100", "--y", "100", "--width", "600", "--height", "300"}));
  ASSERT_TRUE(window.ready());
  // The reference has to be taken before the cover exists; everything after it is compared against
  // this image.
  auto uncovered = capture(window.pid());
  ASSERT_TRUE(uncovered.has_value());

  // Asked for from x 400 to 900 and y 80 to 480, the cover lies over the right half of a window
  // spanning x 100 to 700 and y 100 to 400. Its solid red does the detecting: one red pixel in the
  // capture would mean that the screen was read and not the window.
  TestWindowProcess cover({"--x", "400", "--y", "80", "--width", "500", "--height", "400",
                           "--background", "ff0000", "--class", "Cover"});
  ASSERT_TRUE(cover.ready());
  auto covered = capture(window.pid());
  ASSERT_TRUE(covered.has_value());
  ASSERT_EQ(covered->image->width(), uncovered->image->width());
  ASSERT_EQ(covered->image->height(), uncovered->image->height());
  EXPECT_EQ(pixelsOfColour(*covered->image, 0xffff0000u), 0);
  EXPECT_EQ(differingPixels(*covered->image, *uncovered->image), 0);
  // The screen itself is left as it was: the cover is still drawn over the window.
  EXPECT_GT(pixelsOfColour(*capture(cover.pid())->image, 0xffff0000u), 0);
}

// The same window is captured once directly and once while a compositing manager is active. Both
// ways must yield the same picture.
TEST_F(X11Capture, UnderACompositingManagerTheFramesPixmapIsRead) {
  TestWindowProcess window(withLines({"--width", "520", "--height", "260"}));
  ASSERT_TRUE(window.ready());
  auto direct = capture(window.pid());
  ASSERT_TRUE(direct.has_value());
  // Created only after the direct capture, and active until the end of the test, so the second
  // capture runs entirely under it.
  x11::CompositingManagerStandIn manager;
  ASSERT_TRUE(manager.active());
  // Redirected windows get Expose and repaint into their new pixmaps; give the client a moment.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  auto composited = capture(window.pid());
  ASSERT_TRUE(composited.has_value());
  ASSERT_EQ(composited->image->width(), 520);
  ASSERT_EQ(composited->image->height(), 260);
  EXPECT_EQ(differingPixels(*composited->image, *direct->image), 0);
}

TEST_F(X11Capture, A32BitWindowIsCapturedWithItsColours) {
  TestWindowProcess window(withLines({"--argb", "--width", "400", "--height", "200"}));
  ASSERT_TRUE(window.ready());
  auto image = capture(window.pid());
  ASSERT_TRUE(image.has_value());
  ASSERT_EQ(image->image->width(), 400);
  // Opaque white background, and dark text.
  EXPECT_EQ(image->image->row(195)[395], 0xffffffffu);
  int dark = 0;
  // The lowest byte is enough to tell black text from white ground. More than 100 dark pixels rule
  // out a blank image without depending on how the font is drawn.
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 400; ++x) dark += (image->image->row(y)[x] & 0xff) < 64;
  EXPECT_GT(dark, 100);
}

TEST_F(X11Capture, MinimisedWindowsAndWindowlessProcessesGiveNothing) {
  TestWindowProcess window({});
  ASSERT_TRUE(window.ready());
  // The test program itself has no window on this server, which makes it a handy process without
  // windows.
  EXPECT_FALSE(capture(::getpid()).has_value());
  // Captured once before it is minimised, so the empty result afterwards can only come from the
  // minimising.
  ASSERT_TRUE(capture(window.pid()).has_value());
  ASSERT_TRUE(x11::minimise(window.window()));
  EXPECT_FALSE(capture(window.pid()).has_value());
}

// Does not use the fixture, because it needs a server without a window manager.
TEST(X11CaptureWithoutWindowManager, TopLevelWindowsAreListedFromTheRoot) {
  ostrel::testing::TemporaryHome home;
  XvfbServer server{XvfbServer::Options{.windowManager = false}};
  ASSERT_TRUE(server.running());
  server.exportDisplay();
  TestWindowProcess window(withLines({"--width", "300", "--height", "200"}));
  ASSERT_TRUE(window.ready());
  // No EWMH window manager: nothing is active, but the window can still be captured.
  EXPECT_FALSE(resolveFrontmostTarget({}).has_value());
  // The target is given by process id, so the capture does not depend on an active window, which
  // nobody reports on this server.
  auto captured = captureFocusedWindowImage(Target{window.pid(), "test"}, {});
  ASSERT_TRUE(captured.has_value() && captured->has_value());
  EXPECT_EQ((*captured)->image->width(), 300);
  EXPECT_EQ((*captured)->image->height(), 200);
}

TEST(X11CaptureWithoutDisplay, IsTreatedAsMissingPermission) {
  ostrel::testing::TemporaryHome home;
  ::unsetenv("DISPLAY");
  // Without a display the capture ends empty and not in an error, just like a refused permission.
  auto captured = captureFocusedWindowImage(Target{::getpid(), "test"}, {});
  ASSERT_TRUE(captured.has_value());
  EXPECT_FALSE(captured->has_value());
  EXPECT_FALSE(resolveFrontmostTarget({}).has_value());
  // The first line comes from the capture, the second from looking up the frontmost application;
  // the order follows the two calls.
  EXPECT_EQ(ostrel::testing::capturedLogLines(),
            (std::vector<std::string>{
                "[INFO] tavik: focused-window OCR skipped - screen recording permission denied",
                "[DEBUG] tavik: focused-window OCR skipped - no frontmost app"}));
}

}  // namespace
