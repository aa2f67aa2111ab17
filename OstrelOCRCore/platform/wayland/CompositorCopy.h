#pragma once

#include <expected>

#include "CompositorState.h"
#include "WaylandSeamTypes.h"

namespace ostrel::ocr::wayland {

// What the compositor copied for a window: the pixels and the part of the layout (points)
// they show, the window's frame as far as it lies on its output.
struct CopiedArea {
  Bitmap image;
  WindowRect area;
};

// The window's frame copied straight from a wlroots compositor (screencopy), from the output
// holding most of it, at that output's density. displayUnavailable when the compositor offers
// no copy; captureFailed when it would not copy; the budget's error when it ran out.
std::expected<CopiedArea, OCRErrorCode> compositorCopy(const CompositorState& state,
                                                       const WindowRect& frame,
                                                       const WindowSystemBudget& budget);

}  // namespace ostrel::ocr::wayland
