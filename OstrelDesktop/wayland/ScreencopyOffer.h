#pragma once

#include <expected>

#include "WaylandDisplay.h"

namespace ostrel::desktop::wayland {

// The compositor of this session offers its screen copy (wlroots' screencopy protocol) to this
// process: the manager, shared memory and at least one output are announced. False where there
// is no Wayland display.
std::expected<bool, Failure> screencopyOffered(const Budget& budget);

}  // namespace ostrel::desktop::wayland
