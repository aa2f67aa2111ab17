#include "WindowSystemChoice.h"

namespace FocusedWindowOCRService {

std::string_view toString(WindowSystemBackend backend) {
  switch (backend) {
    case WindowSystemBackend::x11: return "x11";
    case WindowSystemBackend::wayland: return "wayland";
    case WindowSystemBackend::none: return "none";
  }
  return "none";
}

bool hasCompositorAdapter(ostrel::DesktopFamily family) {
  // sway's IPC, KWin's scripting, GNOME's accessibility bus; other desktops go through
  // XWayland.
  return family != ostrel::DesktopFamily::other;
}

WindowSystemChoice chooseWindowSystem(const ostrel::DesktopSession& session,
                                      std::optional<std::string_view> override) {
  WindowSystemChoice choice;
  choice.desktop = session.family;
  if (override) {
    if (auto named = ostrel::fromString<WindowSystemBackend>(*override)) {
      choice.backend = *named;
      choice.overridden = true;
      return choice;
    }
  }
  // X11 cannot list or capture native Wayland windows, so a Wayland desktop we can ask about
  // its windows is served natively; XWayland is the way in only where we cannot.
  if (session.wayland && hasCompositorAdapter(session.family)) {
    choice.backend = WindowSystemBackend::wayland;
  } else if (session.display) {
    choice.backend = WindowSystemBackend::x11;
  }
  return choice;
}

std::string windowSystemChoiceLine(const WindowSystemChoice& choice,
                                   std::optional<std::string_view> override) {
  std::string line = "window system backend=" + std::string(toString(choice.backend)) +
                     " desktop=" + std::string(ostrel::toString(choice.desktop));
  if (override) {
    line += choice.overridden ? " override=" : " ignoredOverride=";
    line += *override;
  }
  return line;
}

}  // namespace FocusedWindowOCRService

namespace ostrel {
template <>
std::optional<FocusedWindowOCRService::WindowSystemBackend>
fromString<FocusedWindowOCRService::WindowSystemBackend>(std::string_view raw) {
  using FocusedWindowOCRService::WindowSystemBackend;
  for (auto backend :
       {WindowSystemBackend::x11, WindowSystemBackend::wayland, WindowSystemBackend::none}) {
    if (raw == toString(backend)) return backend;
  }
  return std::nullopt;
}
}  // namespace ostrel
