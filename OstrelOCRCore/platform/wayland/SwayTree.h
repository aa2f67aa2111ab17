#pragma once

#include <optional>
#include <string_view>

#include "CompositorState.h"

namespace ostrel::wayland {

// sway's GET_TREE and GET_OUTPUTS replies as one state. Windows come top-most first: per
// workspace the floating ones (last drawn first), then the tiled ones in focus order. Views
// without a pid or app id keep them absent. Nothing when either reply is not the JSON sway
// sends.
std::optional<CompositorState> parseSwayState(std::string_view treeJson,
                                              std::string_view outputsJson);

}  // namespace ostrel::wayland
