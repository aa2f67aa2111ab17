#include "WindowSelection.h"

#include <cmath>

namespace FocusedWindowOCRService {

namespace {
double widthOf(const WindowRect& rect) {
  return std::abs(rect.width);
}
double heightOf(const WindowRect& rect) {
  return std::abs(rect.height);
}
}  // namespace

std::optional<std::size_t> preferredWindowIndex(
    const std::vector<WindowSelectionCandidate>& candidates) {
  if (candidates.empty()) return std::nullopt;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const auto& candidate = candidates[i];
    if (candidate.layer == preferredLayer && widthOf(candidate.frame) >= preferredMinimumWidth &&
        heightOf(candidate.frame) >= preferredMinimumHeight)
      return i;
  }
  if (candidates.size() == 1) return 0;
  auto area = [&](std::size_t i) {
    return widthOf(candidates[i].frame) * heightOf(candidates[i].frame);
  };
  std::size_t best = 0;
  for (std::size_t i = 1; i < candidates.size(); ++i) {
    if (area(best) < area(i)) best = i;
  }
  return best;
}

std::optional<ShareableWindow> frontmostWindow(const std::vector<ShareableWindow>& windows,
                                               std::int32_t processID) {
  std::vector<const ShareableWindow*> kept;
  for (const auto& window : windows) {
    if (window.isOnScreen && window.owningProcessID && *window.owningProcessID == processID &&
        widthOf(window.frame) >= minimumWindowWidth &&
        heightOf(window.frame) >= minimumWindowHeight)
      kept.push_back(&window);
  }
  if (kept.empty()) return std::nullopt;
  std::vector<WindowSelectionCandidate> candidates;
  candidates.reserve(kept.size());
  for (const auto* window : kept) candidates.push_back({window->frame, window->windowLayer});
  std::optional<std::size_t> index = preferredWindowIndex(candidates);
  if (!index) return std::nullopt;
  return *kept[*index];
}

}  // namespace FocusedWindowOCRService
