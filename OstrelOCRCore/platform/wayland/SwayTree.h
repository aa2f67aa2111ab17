#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "CompositorState.h"

namespace ostrel::ocr::wayland {

// What a sway reply may hold before it is refused unparsed: far more than any desktop (a
// container costs two levels of nesting and some forty values), far less than what could
// exhaust the walk's time or memory.
inline constexpr std::size_t maxSwayJsonDepth = 256;
inline constexpr std::size_t maxSwayJsonValues = 1'000'000;
// Containers the walk visits at most.
inline constexpr std::size_t maxSwayContainers = 20'000;

// sway's GET_TREE and GET_OUTPUTS replies as one state. Windows come top-most first: per
// workspace the floating ones (last drawn first), then the tiled ones in focus order. Views
// without a pid or app id keep them absent. Nothing when either reply is not the JSON sway
// sends, or is past the limits above.
std::optional<CompositorState> parseSwayState(std::string_view treeJson,
                                              std::string_view outputsJson);

}  // namespace ostrel::ocr::wayland
