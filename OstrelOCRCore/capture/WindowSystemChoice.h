#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ostrel/DesktopSession.h"
#include "ostrel/RawValue.h"

namespace FocusedWindowOCRService {

// Which window-system backend serves this process.
enum class WindowSystemBackend { x11, wayland, none };
std::string_view toString(WindowSystemBackend backend);

// Names a backend for tests and for users whose session misleads the choice.
inline constexpr std::string_view windowSystemOverrideVariable = "OSTREL_WINDOW_SYSTEM";

struct WindowSystemChoice {
  WindowSystemBackend backend = WindowSystemBackend::none;
  ostrel::DesktopFamily desktop = ostrel::DesktopFamily::other;
  bool overridden = false;
  friend bool operator==(const WindowSystemChoice&, const WindowSystemChoice&) = default;
};

// Whether the Wayland backend can ask this desktop's compositor who is frontmost and where.
bool hasCompositorAdapter(ostrel::DesktopFamily family);

// A Wayland session of a desktop we have an adapter for gets the Wayland backend; any other
// session with an X display (X11, or XWayland alone) gets X11; without either, none. A valid
// override wins; an unknown one is ignored.
WindowSystemChoice chooseWindowSystem(const ostrel::DesktopSession& session,
                                      std::optional<std::string_view> override);

// The log line naming the choice: "window system backend=<b> desktop=<d>[ override=<v>]".
std::string windowSystemChoiceLine(const WindowSystemChoice& choice,
                                   std::optional<std::string_view> override);

}  // namespace FocusedWindowOCRService

namespace ostrel {
template <>
std::optional<FocusedWindowOCRService::WindowSystemBackend>
fromString<FocusedWindowOCRService::WindowSystemBackend>(std::string_view raw);
}  // namespace ostrel
