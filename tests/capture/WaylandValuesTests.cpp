// The Wayland backend's pure parts: sway's replies read as windows and outputs, a window cut
// out of a layout screenshot, the portal's file URIs and sway's IPC framing.
#include <gtest/gtest.h>

#include "ScreenshotCrop.h"
#include "ScreenshotPortal.h"
#include "SwayIpc.h"
#include "SwayTree.h"

namespace {

using namespace ostrel::ocr::wayland;

// Shaped like sway 1.7's GET_TREE: a scratchpad output, one real output with a visible
// workspace (two tiled views, one floating XWayland view) and a hidden workspace.
constexpr const char* recordedTree = R"({
  "id": 1, "type": "root", "name": "root", "rect": {"x":0,"y":0,"width":2560,"height":800},
  "nodes": [
    {"id": 2, "type": "output", "name": "__i3", "nodes": [
      {"id": 3, "type": "workspace", "name": "__i3_scratch", "nodes": [], "floating_nodes": []}]},
    {"id": 4, "type": "output", "name": "HEADLESS-1", "rect": {"x":0,"y":0,"width":1280,"height":800},
     "nodes": [
      {"id": 5, "type": "workspace", "name": "1", "focus": [8, 7, 9],
       "nodes": [
         {"id": 7, "type": "con", "name": "left", "app_id": "org.example.Editor", "pid": 4101,
          "visible": true, "focused": false,
          "rect": {"x":0,"y":0,"width":640,"height":800},
          "window_rect": {"x":2,"y":2,"width":636,"height":796}},
         {"id": 8, "type": "con", "name": "right", "app_id": "foot", "pid": 4102,
          "visible": true, "focused": true,
          "rect": {"x":640,"y":0,"width":640,"height":800},
          "window_rect": {"x":0,"y":0,"width":640,"height":800}}],
       "floating_nodes": [
         {"id": 9, "type": "floating_con", "name": "xmessage", "app_id": null, "pid": 4103,
          "shell": "xwayland", "visible": true, "focused": false,
          "window_properties": {"class": "Xmessage", "instance": "xmessage"},
          "rect": {"x":500,"y":300,"width":200,"height":80},
          "window_rect": {"x":0,"y":0,"width":200,"height":80}},
         {"id": 10, "type": "floating_con", "name": "dialog", "app_id": "org.example.Editor",
          "pid": "not a number", "visible": true, "focused": false,
          "rect": {"x":300,"y":200,"width":400,"height":300},
          "window_rect": {"x":0,"y":0,"width":400,"height":300}}]},
      {"id": 6, "type": "workspace", "name": "2", "nodes": [
         {"id": 11, "type": "con", "name": "away", "app_id": "mail", "pid": 4104,
          "visible": false, "focused": false,
          "rect": {"x":0,"y":0,"width":1280,"height":800},
          "window_rect": {"x":0,"y":0,"width":1280,"height":800}}],
       "floating_nodes": []}]}]})";

// Rects are in layout points, not pixels: HEADLESS-2 has scale 2 and is still 1280 wide, starting
// where HEADLESS-1 ends. The third output is inactive and has an empty rect.
constexpr const char* recordedOutputs = R"([
  {"name": "HEADLESS-1", "active": true, "scale": 1.0,
   "rect": {"x": 0, "y": 0, "width": 1280, "height": 800}},
  {"name": "HEADLESS-2", "active": true, "scale": 2.0,
   "rect": {"x": 1280, "y": 0, "width": 1280, "height": 800}},
  {"name": "HEADLESS-3", "active": false, "scale": 1.0,
   "rect": {"x": 0, "y": 0, "width": 0, "height": 0}}])";

// Parses the two recorded replies together and checks stacking order, identity, frames and outputs
// on the result. The order matters to callers that take the first match as the topmost window.
TEST(SwayState, ReadsViewsTopMostFirstWithTheirProcessesAndFrames) {
  auto state = parseSwayState(recordedTree, recordedOutputs);
  ASSERT_TRUE(state.has_value());
  std::vector<std::uint64_t> order;
  for (const auto& window : state->windows) order.push_back(window.id);
  // Floating last-drawn first, then tiled in focus order; the hidden workspace after.
  EXPECT_EQ(order, (std::vector<std::uint64_t>{10, 9, 8, 7, 11}));

  const CompositorWindow* focused = focusedWindow(*state);
  ASSERT_NE(focused, nullptr);
  EXPECT_EQ(focused->id, 8u);
  EXPECT_EQ(focused->processID, 4102);
  EXPECT_EQ(focused->appID, "foot");
  EXPECT_EQ(focused->output, "HEADLESS-1");

  const CompositorWindow* editor = windowWithID(*state, 7);
  ASSERT_NE(editor, nullptr);
  // The rect starts at 0,0 and is 640 x 800; window_rect is relative to it and gives the offset
  // 2,2 and the size 636 x 796.
  EXPECT_EQ(editor->frame, (WindowRect{2, 2, 636, 796})) << "content inside the border";
  const CompositorWindow* xwayland = windowWithID(*state, 9);
  ASSERT_NE(xwayland, nullptr);
  EXPECT_EQ(xwayland->appID, "Xmessage") << "the X11 class stands in for the app id";
  // The view stays in the list when its pid is unusable; only the process is left empty.
  EXPECT_FALSE(windowWithID(*state, 10)->processID.has_value()) << "a pid that is no number";
  EXPECT_FALSE(windowWithID(*state, 11)->visible);

  ASSERT_EQ(state->outputs.size(), 2u) << "inactive outputs are left out";
  // The rect starts at x 1300, inside the second output's span of 1280 to 2560, so that output's
  // scale applies.
  EXPECT_EQ(outputFor(*state, WindowRect{1300, 10, 100, 100})->scale, 2.0);
  // The union of the two active outputs: 1280 + 1280 points wide and 800 high.
  EXPECT_EQ(layoutBounds(*state), (WindowRect{0, 0, 2560, 800}));
}

// The outer shape has to be right: an object for the tree and an array for the outputs. Empty
// text, an array as the tree, an object as the outputs and JSON that breaks off are each refused
// as a whole.
TEST(SwayState, RefusesWhatIsNotSwaysJson) {
  EXPECT_FALSE(parseSwayState("", recordedOutputs).has_value());
  EXPECT_FALSE(parseSwayState("[1, 2]", recordedOutputs).has_value());
  EXPECT_FALSE(parseSwayState(recordedTree, "{}").has_value());
  EXPECT_FALSE(parseSwayState("{\"nodes\": [", "[]").has_value());
  // Wrong types inside are tolerated as absent values.
  auto odd = parseSwayState(R"({"type": 5, "nodes": [{"type": "workspace", "nodes": [
      {"id": "x", "pid": 12, "rect": [], "focused": "yes"}]}]})",
                            "[]");
  ASSERT_TRUE(odd.has_value());
  // The view is kept in spite of an id that is text and a rect that is an array. "yes" is not a
  // boolean and so reads as not focused, while the valid pid of 12 survives.
  ASSERT_EQ(odd->windows.size(), 1u);
  EXPECT_FALSE(odd->windows[0].focused);
  EXPECT_EQ(odd->windows[0].processID, 12);
}

// The density is not passed in but follows from the image size over the layout size. With 2560
// pixels for 1280 points it is 2, so the frame 100,50 760 x 300 becomes 200,100 1520 x 600.
TEST(ScreenshotCrop, CutsTheFrameAtTheScreenshotsDensity) {
  struct Case {
    const char* name;
    // Both are in layout points and share one origin, which need not be zero. With a layout
    // starting at -1280, a frame at -200 begins at pixel -200 + 1280 = 1080.
    WindowRect frame, layout;
    int width, height;
    // In pixels and clipped to the image: a 200 x 200 frame at 1200,700 in a 1280 x 800 image
    // keeps 80 x 100. There is no value when nothing is left to cut, or when the layout or image
    // is empty and gives no density.
    std::optional<PixelRect> expected;
  };
  const std::vector<Case> cases{
      {"one output at scale 1",
       {100, 50, 760, 300},
       {0, 0, 1280, 800},
       1280,
       800,
       PixelRect{100, 50, 760, 300}},
      {"density 2",
       {100, 50, 760, 300},
       {0, 0, 1280, 800},
       2560,
       1600,
       PixelRect{200, 100, 1520, 600}},
      {"a layout that starts left of zero",
       {-200, 0, 400, 100},
       {-1280, 0, 2560, 800},
       2560,
       800,
       PixelRect{1080, 0, 400, 100}},
      {"clipped at the image's edge",
       {1200, 700, 200, 200},
       {0, 0, 1280, 800},
       1280,
       800,
       PixelRect{1200, 700, 80, 100}},
      {"outside the image", {1300, 0, 100, 100}, {0, 0, 1280, 800}, 1280, 800, std::nullopt},
      {"an empty layout", {0, 0, 10, 10}, {0, 0, 0, 0}, 1280, 800, std::nullopt},
      {"an empty image", {0, 0, 10, 10}, {0, 0, 1280, 800}, 0, 800, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(frameInScreenshot(c.frame, c.layout, c.width, c.height), c.expected) << c.name;
}

TEST(ScreenshotPortalFiles, OnlyLocalFileURIsNamePaths) {
  using ostrel::desktop::bus::localPathOfFileURI;
  // Three slashes mean an empty host, which counts as this machine, as does "localhost" further
  // down. Escapes are decoded, so %20 becomes a space.
  EXPECT_EQ(localPathOfFileURI("file:///tmp/out.png"), "/tmp/out.png");
  EXPECT_EQ(localPathOfFileURI("file:///home/a/Pictures/Screenshot%20from%202024.png"),
            "/home/a/Pictures/Screenshot from 2024.png");
  EXPECT_EQ(localPathOfFileURI("file://localhost/tmp/x.png"), "/tmp/x.png");
  // In turn: another scheme, another host, an escape cut short, an escape that is not hexadecimal,
  // an encoded zero byte that would end a C string early, a bare path without a scheme, and
  // nothing at all.
  for (const char* refused :
       {"http://example.org/x.png", "file://otherhost/tmp/x.png", "file:///tmp/%2",
        "file:///tmp/%zz.png", "file:///tmp/a%00b", "/tmp/out.png", ""})
    EXPECT_FALSE(localPathOfFileURI(refused).has_value()) << refused;
}

// Encodes a frame and reads its header back, then damages it in two ways: one wrong byte in the
// magic and too few bytes.
TEST(SwayFrames, CarryMagicLengthAndType) {
  const auto frame = encodeSwayFrame(4, "{}");
  ASSERT_EQ(frame.size(), swayIpcHeaderSize + 2);
  // The decoder is given the header alone, the way a reader has it before it knows how much
  // payload follows.
  auto header = decodeSwayHeader(std::span(frame).first(swayIpcHeaderSize));
  ASSERT_TRUE(header.has_value());
  EXPECT_EQ(header->length, 2u);
  EXPECT_EQ(header->type, 4u);
  auto garbled = frame;
  // Only the case of the first letter changes, so the magic is compared exactly.
  garbled[0] = 'I';
  EXPECT_FALSE(decodeSwayHeader(std::span(garbled).first(swayIpcHeaderSize)).has_value());
  // Ten bytes hold the magic and the length but not the type, so the header is incomplete and
  // gives no value.
  EXPECT_FALSE(decodeSwayHeader(std::span(frame).first(10)).has_value());
}

}  // namespace
