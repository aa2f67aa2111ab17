// The Wayland backend's plain values: frames the compositor copied into shared memory, KWin's
// report of its windows (recorded from kwin_wayland 5.27), and what the accessibility bus says
// of a desktop's windows.
#include <gtest/gtest.h>

#include <cstring>

#include "AccessibleDesktop.h"
#include "CompositorCopy.h"
#include "KWinReport.h"
#include "ShmPixels.h"

namespace {

using namespace ostrel::ocr::wayland;
using ostrel::ocr::wayland::Frame;

// wl_shm gives these two formats the codes 0 and 1; its other formats use the four-character codes
// below, lowest byte first.
constexpr std::uint32_t argb8888 = 0, xrgb8888 = 1;
constexpr std::uint32_t xbgr8888 = 0x34324258;  // 'XB24'
constexpr std::uint32_t rgb565 = 0x36314752;    // 'RG16'

// A 2 x 2 frame, rows padded to 12 bytes: top row red, green; bottom row blue, white, each as
// the 32-bit word `format` stores.
Frame twoByTwo(std::uint32_t format, bool yInverted) {
  // In xbgr8888 red sits in the lowest byte, so pure red is 0x000000ff there and 0x00ff0000 in the
  // other two formats.
  const bool bgr = format == xbgr8888;
  auto word = [&](std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return bgr ? (b << 16 | g << 8 | r) : (r << 16 | g << 8 | b);  // alpha byte left 0
  };
  const std::uint32_t top[2] = {word(255, 0, 0), word(0, 255, 0)};
  const std::uint32_t bottom[2] = {word(0, 0, 255), word(255, 255, 255)};
  // The 0xee filler stays in the four padding bytes of each row, so a reader that ignores the
  // stride picks up wrong pixels.
  Frame frame{format, 2, 2, 12, yInverted, std::vector<std::uint8_t>(24, 0xee)};
  // Copies the 8 bytes of two pixels. An inverted frame stores the bottom row first, which puts
  // the top row at offset 12.
  std::memcpy(frame.bytes.data() + (yInverted ? 12 : 0), top, 8);
  std::memcpy(frame.bytes.data() + (yInverted ? 0 : 12), bottom, 8);
  return frame;
}

TEST(ShmPixels, EveryCopiedLayoutReadsAsOpaqueRowsTopToBottom) {
  for (std::uint32_t format : {argb8888, xrgb8888, xbgr8888}) {
    for (bool inverted : {false, true}) {
      auto bitmap = bitmapFromFrame(twoByTwo(format, inverted));
      ASSERT_TRUE(bitmap.has_value()) << format;
      // The stored word was 0x00ff0000. The alpha byte must come out as ff even for argb8888,
      // where the frame says 0.
      EXPECT_EQ(bitmap->row(0)[0], 0xffff0000u) << format << " inverted=" << inverted;
      EXPECT_EQ(bitmap->row(0)[1], 0xff00ff00u) << format;
      EXPECT_EQ(bitmap->row(1)[0], 0xff0000ffu) << format;
      EXPECT_EQ(bitmap->row(1)[1], 0xffffffffu) << format;
    }
  }
}

TEST(ShmPixels, OtherFormatsAndShortBuffersAreRefused) {
  Frame other = twoByTwo(xrgb8888, false);
  other.format = rgb565;
  EXPECT_FALSE(bitmapFromFrame(other).has_value());
  Frame shortRows = twoByTwo(xrgb8888, false);
  shortRows.stride = 4;  // narrower than two pixels
  EXPECT_FALSE(bitmapFromFrame(shortRows).has_value());
  Frame truncated = twoByTwo(xrgb8888, false);
  // 20 bytes would still hold all the pixels (12 + 8), yet the frame is refused: the padding of
  // the last row counts, which makes 2 x 12 = 24.
  truncated.bytes.resize(20);
  EXPECT_FALSE(bitmapFromFrame(truncated).has_value());
}

// Our script's report as kwin_wayland 5.27 --virtual gave it for a Qt window of ours (the
// active one, id, pid and geometry as recorded), with a panel-like window that is no normal
// window added in front of it; KWin's QRect values carry left/right/top/bottom as well.
constexpr const char* recordedKWinReport =
    R"({"layout":{"x":0,"y":0,"width":1280,"height":800,"left":0,"right":1279,"top":0,"bottom":799},)"
    R"("windows":[{"id":"{4c1e8d5e-3f57-4c1b-9d59-2a0c0f3f9a11}","pid":2690,"caption":"dock",)"
    R"("resourceClass":"ostrel-dock","geometry":{"x":0,"y":760,"width":1280,"height":40},)"
    R"("active":false,"minimized":false,"onCurrentDesktop":true,"normal":false,"dialog":false,)"
    R"("keepAbove":false,"keepBelow":false},)"
    R"({"id":"{d6d5f92a-be1a-4b8c-9cb1-b74345f34a2f}","pid":2719,"caption":"ostrel-kde-text",)"
    R"("resourceClass":"ostrel-kde-text","geometry":{"x":260,"y":250,"width":760,"height":300,)"
    R"("left":260,"right":1020,"top":250,"bottom":550},"active":true,"minimized":false,)"
    R"("onCurrentDesktop":true,"normal":true,"dialog":false,"keepAbove":false,"keepBelow":false}]})";
const std::vector<CompositorOutput> kwinOutputs{{"Virtual-0", {0, 0, 1280, 800}, 1}};

TEST(KWinReport, TheActiveWindowLeadsWithItsFrameAndOutput) {
  auto state = parseKWinReport(recordedKWinReport, kwinOutputs);
  ASSERT_TRUE(state.has_value());
  ASSERT_EQ(state->windows.size(), 2u);
  // The report lists the dock first and the active window second, so parsing has to reorder them.
  const CompositorWindow& active = state->windows[0];
  EXPECT_TRUE(active.focused);
  EXPECT_EQ(active.processID, 2719);
  EXPECT_EQ(active.appID, "ostrel-kde-text");
  // Taken from x, y, width and height. The edge members follow no single rule: the layout's right
  // is 1279 for a width of 1280, the window's is 1020, which is 260 + 760.
  EXPECT_EQ(active.frame, (WindowRect{260, 250, 760, 300}));
  EXPECT_EQ(active.layer, 0);
  EXPECT_EQ(outputFor(*state, active.frame)->name, "Virtual-0");
  // The dock is neither a normal window nor a dialog in the report, which lifts it above layer 0.
  EXPECT_GT(state->windows[1].layer, 0) << "no normal window: above, a companion";
  ASSERT_EQ(state->outputs.size(), 1u);
  EXPECT_EQ(state->outputs[0].rect, (WindowRect{0, 0, 1280, 800}));
  EXPECT_EQ(layoutBounds(*state), (WindowRect{0, 0, 1280, 800}));
  EXPECT_NE(kwinReportScript(":1.42").find("\":1.42\""), std::string::npos);
}

TEST(KWinReport, HiddenWindowsAndBrokenReports) {
  std::string minimised = recordedKWinReport;
  // The last match belongs to the active window, the second in the report; 17 is the length of the
  // text replaced.
  minimised.replace(minimised.rfind("\"minimized\":false"), 17, "\"minimized\":true");
  auto state = parseKWinReport(minimised, kwinOutputs);
  ASSERT_TRUE(state.has_value());
  // The window is still marked active in the report, but being minimised outweighs that and the
  // dock moves ahead of it.
  EXPECT_FALSE(state->windows.back().visible) << "minimised goes after what is on screen";
  EXPECT_EQ(state->windows.back().processID, 2719);
  // Text that does not parse, a top level that is no object and a `windows` that is no array all
  // give nothing, not an empty state.
  for (const char* broken : {"", "[]", "{\"windows\":3}", "{\"windows\":[1,", "null"})
    EXPECT_FALSE(parseKWinReport(broken, kwinOutputs).has_value()) << broken;
  // Bad values inside an entry cost just those values: the first entry stays as a window without a
  // process ID. The 7 is no object and is dropped.
  auto odd = parseKWinReport(R"({"windows":[{"pid":-4,"geometry":"x"},7]})", {});
  ASSERT_TRUE(odd.has_value());
  ASSERT_EQ(odd->windows.size(), 1u);
  EXPECT_FALSE(odd->windows[0].processID.has_value());
}

TEST(AccessibleDesktop, FramesAreKnownOnlyWhereTheToolkitPlacesTheWindow) {
  // The state constants are bit positions in a 64-bit set, hence the 64-bit one being shifted.
  const std::uint64_t showing = 1ull << accessibleStateShowing;
  const std::uint64_t active = showing | 1ull << accessibleStateActive;
  const std::vector<CompositorOutput> outputs{{"HEADLESS-1", {0, 0, 1280, 800}, 2}};
  struct Case {
    const char* name;
    std::optional<WindowRect> onScreen, inWindow;
    bool known;
  };
  // A frame is believed when the position on screen differs from the one inside the window, as
  // 40,50 differs from 0,0. Equal rectangles mean the toolkit reported its own origin and not a
  // place on the screen.
  for (const Case& c : {
           Case{"placed by an X11 toolkit", WindowRect{40, 50, 700, 400},
                WindowRect{0, 0, 700, 400}, true},
           Case{"Wayland: the same rectangle twice", WindowRect{0, 0, 700, 400},
                WindowRect{0, 0, 700, 400}, false},
           Case{"no extents at all", std::nullopt, std::nullopt, false},
           Case{"an empty rectangle", WindowRect{40, 50, 0, 0}, std::nullopt, false},
       }) {
    auto state = accessibleState({{4242, "editor", active, c.onScreen, c.inWindow}}, outputs);
    EXPECT_EQ(state.framesKnown, c.known) << c.name;
    // An unknown frame does not remove the window: it stays listed, focused and visible, and just
    // its place is missing.
    ASSERT_EQ(state.windows.size(), 1u);
    EXPECT_TRUE(state.windows[0].focused);
    EXPECT_TRUE(state.windows[0].visible);
    EXPECT_EQ(state.windows[0].processID, 4242);
    if (c.known) {
      EXPECT_EQ(state.windows[0].frame, *c.onScreen) << c.name;
    }
  }
  // The first window is showing but iconified, the second is not showing at all. Either is enough
  // to make a window invisible, and neither has the active bit.
  auto iconified = accessibleState(
      {{1, "a", showing | 1ull << accessibleStateIconified, std::nullopt, std::nullopt},
       {2, "b", 0, std::nullopt, std::nullopt}},
      outputs);
  EXPECT_FALSE(iconified.windows[0].visible);
  EXPECT_FALSE(iconified.windows[1].visible);
  EXPECT_EQ(focusedWindow(iconified), nullptr);
}

}  // namespace
