#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "WaylandSeamTypes.h"

namespace ostrel::ocr::wayland {

// One output of the compositor's layout, in layout coordinates (points).
struct CompositorOutput {
  std::string name;
  WindowRect rect;
  double scale = 1;
};

// One toplevel window as the compositor reports it.
struct CompositorWindow {
  std::uint64_t id = 0;
  std::optional<std::int32_t> processID;
  std::optional<std::string> appID;  // app_id, or the X11 class of an XWayland window
  WindowRect frame;                  // content area in layout coordinates (points)
  bool visible = false;
  bool focused = false;
  std::int64_t layer = 0;
  std::optional<std::string> output;
};

// What an adapter learned in one round: windows top-most first, and the outputs.
struct CompositorState {
  std::vector<CompositorWindow> windows;
  std::vector<CompositorOutput> outputs;
  // False when the desktop names the focused application but not its windows' frames; each
  // window then covers its whole output.
  bool framesKnown = true;
  // The whole layout, where the desktop tells it; otherwise the outputs' bounds.
  std::optional<WindowRect> layout;
};

const CompositorWindow* focusedWindow(const CompositorState& state);
const CompositorWindow* windowWithID(const CompositorState& state, std::uint64_t id);
// The output holding most of `frame`; the first output when it touches none.
const CompositorOutput* outputFor(const CompositorState& state, const WindowRect& frame);
// The desktop's layout, else the smallest rectangle holding every output.
std::optional<WindowRect> layoutBounds(const CompositorState& state);

}  // namespace ostrel::ocr::wayland
