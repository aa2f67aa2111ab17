#pragma once

#include <expected>
#include <memory>
#include <string>

#include "CompositorState.h"

namespace ostrel::ocr::wayland {

// Who is frontmost and where: one adapter per compositor family, each asking its
// compositor in its own way, all answering with the same state.
class CompositorAdapter {
 public:
  virtual ~CompositorAdapter() = default;
  virtual std::expected<CompositorState, OCRErrorCode> state(const WindowSystemBudget& budget) = 0;
};

// sway (and compositors speaking its IPC) at `socketPath`; an empty path answers
// displayUnavailable.
std::unique_ptr<CompositorAdapter> makeSwayAdapter(std::string socketPath);
// KDE Plasma: KWin's scripting interface on the session bus runs a script of ours that reports
// the windows (pid, caption or class, frame, output and its scale) back to us.
std::unique_ptr<CompositorAdapter> makeKWinAdapter();
// GNOME and any desktop whose toolkits speak AT-SPI: the accessibility bus names the active
// application's process and name, and the window's frame where the toolkit reports it on
// screen; otherwise the window is said to cover its output.
std::unique_ptr<CompositorAdapter> makeAccessibilityAdapter();

}  // namespace ostrel::ocr::wayland
