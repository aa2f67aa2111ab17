#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "WindowSystem.h"

namespace FocusedWindowOCRService {

// What the choice rule knows of one window.
struct WindowSelectionCandidate {
  WindowRect frame;
  std::int64_t layer = 0;
};

inline constexpr double minimumWindowWidth = 1;
inline constexpr double minimumWindowHeight = 1;
inline constexpr double preferredMinimumWidth = 96;
inline constexpr double preferredMinimumHeight = 64;
inline constexpr std::int64_t preferredLayer = 0;

// The first normal-layer window of a usable size; else the only one; else the largest.
std::optional<std::size_t> preferredWindowIndex(
    const std::vector<WindowSelectionCandidate>& candidates);

// The best on-screen window of `processID` among `windows` (top-most first), or nothing.
std::optional<ShareableWindow> frontmostWindow(const std::vector<ShareableWindow>& windows,
                                               std::int32_t processID);

}  // namespace FocusedWindowOCRService
