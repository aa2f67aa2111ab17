/*
 * Turns the windows gathered from the accessibility bus into a compositor state, with no bus calls
 * of its own. Ids count up from 1 in the order given, so they identify a window only within one
 * state. A single window without a usable position clears framesKnown for the whole state.
 */
#include "AccessibleDesktop.h"

#include <cmath>

namespace ostrel::ocr::wayland {

namespace {

bool has(std::uint64_t states, unsigned bit) {
  return (states >> bit) & 1u;
}

bool placedOnScreen(const AccessibleWindow& window) {
  // The negated comparison also refuses NaN.
  if (!window.onScreen || !(std::abs(window.onScreen->width) >= 1) ||
      !(std::abs(window.onScreen->height) >= 1))
    return false;
  // With 0,0 800x600 in both systems the window counts as unplaced; 50,40 on screen against 0,0 in
  // the window counts as placed.
  return !window.inWindow || *window.inWindow != *window.onScreen;
}

}  // namespace

CompositorState accessibleState(const std::vector<AccessibleWindow>& windows,
                                std::vector<CompositorOutput> outputs) {
  CompositorState state;
  state.outputs = std::move(outputs);
  std::uint64_t id = 0;
  for (const auto& accessible : windows) {
    CompositorWindow window;
    window.id = ++id;
    window.processID = accessible.processID;
    window.appID = accessible.appName;
    window.visible = has(accessible.states, accessibleStateShowing) &&
                     !has(accessible.states, accessibleStateIconified);
    window.focused = has(accessible.states, accessibleStateActive);
    if (placedOnScreen(accessible)) {
      window.frame = *accessible.onScreen;
    } else {
      // Its size, somewhere on the active output: the whole output is read.
      state.framesKnown = false;
      if (accessible.inWindow) window.frame = *accessible.inWindow;
      if (!state.outputs.empty()) {
        window.frame.x = state.outputs.front().rect.x;
        window.frame.y = state.outputs.front().rect.y;
      }
    }
    state.windows.push_back(std::move(window));
  }
  return state;
}

}  // namespace ostrel::ocr::wayland
