#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "CompositorState.h"

// What the accessibility bus (AT-SPI) tells of a desktop's windows, and the compositor state it
// amounts to.
namespace ostrel::ocr::wayland {

// AT-SPI state bits (AtspiStateType) we read.
inline constexpr unsigned accessibleStateActive = 1;
inline constexpr unsigned accessibleStateIconified = 15;
inline constexpr unsigned accessibleStateShowing = 25;

// One top-level window of an application on the accessibility bus.
struct AccessibleWindow {
  std::optional<std::int32_t> processID;  // the application's connection's process
  std::optional<std::string> appName;
  std::uint64_t states = 0;  // AT-SPI's two 32-bit words, low word first
  // Extents in screen and in window coordinates, where the window reports them.
  std::optional<WindowRect> onScreen;
  std::optional<WindowRect> inWindow;
};

// The windows in the order given (applications newest first); the active one is focused. A
// window's frame is known only when the toolkit places it on the screen: extents in screen
// coordinates that differ from those relative to the window itself (Wayland toolkits do not
// know where their windows are and give the same rectangle for both). Windows of unknown frame
// cover their output; such a state says framesKnown = false.
CompositorState accessibleState(const std::vector<AccessibleWindow>& windows,
                                std::vector<CompositorOutput> outputs);

}  // namespace ostrel::ocr::wayland
