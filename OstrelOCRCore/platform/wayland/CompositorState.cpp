/*
 * Answers questions about one CompositorState without changing it. The window lookups and
 * outputFor return pointers into the state's own vectors, so a result lasts only as long as the
 * state lives and those vectors stay unmodified.
 */
#include "CompositorState.h"

#include <algorithm>
#include <cmath>

namespace ostrel::ocr::wayland {

namespace {
// Rectangles that merely touch count as 0: an output spanning x 0 to 1920 and a 100 by 50 frame at
// x 1900 share 20 * 50 = 1000.
double overlap(const WindowRect& a, const WindowRect& b) {
  const double width =
      std::min(a.x + std::abs(a.width), b.x + std::abs(b.width)) - std::max(a.x, b.x);
  const double height =
      std::min(a.y + std::abs(a.height), b.y + std::abs(b.height)) - std::max(a.y, b.y);
  return width > 0 && height > 0 ? width * height : 0;
}
}  // namespace

const CompositorWindow* focusedWindow(const CompositorState& state) {
  for (const auto& window : state.windows) {
    if (window.focused) return &window;
  }
  return nullptr;
}

const CompositorWindow* windowWithID(const CompositorState& state, std::uint64_t id) {
  for (const auto& window : state.windows) {
    if (window.id == id) return &window;
  }
  return nullptr;
}

const CompositorOutput* outputFor(const CompositorState& state, const WindowRect& frame) {
  const CompositorOutput* best = nullptr;
  double bestArea = 0;
  for (const auto& output : state.outputs) {
    const double area = overlap(output.rect, frame);
    // Strictly greater, so on a tie the earlier output wins and an area of 0 never does.
    if (area > bestArea) {
      best = &output;
      bestArea = area;
    }
  }
  if (!best && !state.outputs.empty()) best = &state.outputs.front();
  return best;
}

std::optional<WindowRect> layoutBounds(const CompositorState& state) {
  if (state.layout) return state.layout;
  if (state.outputs.empty()) return std::nullopt;
  // Infinite starting values let the first output set all four edges. Outputs at x -1280 (width
  // 1280) and x 0 (width 1920) give left -1280 and width 3200.
  double left = INFINITY, top = INFINITY, right = -INFINITY, bottom = -INFINITY;
  for (const auto& output : state.outputs) {
    left = std::min(left, output.rect.x);
    top = std::min(top, output.rect.y);
    right = std::max(right, output.rect.x + std::abs(output.rect.width));
    bottom = std::max(bottom, output.rect.y + std::abs(output.rect.height));
  }
  return WindowRect{left, top, right - left, bottom - top};
}

}  // namespace ostrel::ocr::wayland
