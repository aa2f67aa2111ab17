#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel {

// What the session's environment says about the desktop this process runs in. Both helpers'
// cores read it: the OCR core to pick its window-system backend, the permissions core to ask
// the right services.
enum class DesktopFamily { wlroots, kde, gnome, other };
std::string_view toString(DesktopFamily family);

struct DesktopSession {
  bool wayland = false;                   // a Wayland compositor holds the user's windows
  std::optional<std::string> display;     // DISPLAY: an X server (or XWayland) is reachable
  std::optional<std::string> swaySocket;  // SWAYSOCK
  DesktopFamily family = DesktopFamily::other;
};

// Reads WAYLAND_DISPLAY, XDG_SESSION_TYPE, XDG_CURRENT_DESKTOP, DISPLAY and SWAYSOCK through
// `variable` (empty values count as unset).
DesktopSession desktopSession(
    const std::function<std::optional<std::string>(std::string_view)>& variable);
// The same, from this process's environment.
DesktopSession currentDesktopSession();

}  // namespace ostrel
