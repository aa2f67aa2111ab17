#pragma once

#include <vector>

#include "CompositorState.h"

namespace ostrel::ocr::wayland {

// The outputs in points as the compositor announces them to its Wayland clients: place,
// size in pixels over the integer scale. Empty when there is no Wayland display to ask.
std::vector<CompositorOutput> displayOutputs(const WindowSystemBudget& budget);

}  // namespace ostrel::ocr::wayland
