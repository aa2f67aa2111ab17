/*
 * Works out from environment variables which kind of desktop session is running. desktopSession
 * takes the lookup as a function, so it can judge any set of variables, and currentDesktopSession
 * feeds it the real environment. The desktop list decides the family first; sway's socket counts
 * only when the list names no known one.
 */
#include "ostrel/DesktopSession.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace ostrel {

namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  // std::tolower is undefined for negative char values other than EOF, hence the casts.
  return std::ranges::equal(a, b, [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

// XDG_CURRENT_DESKTOP is a colon-separated list, most specific first ("ubuntu:GNOME").
DesktopFamily familyOf(std::string_view desktops) {
  // Takes one name per round and stops at the first known one: "ubuntu:GNOME" passes over ubuntu
  // and gives gnome. Without a colon the whole rest is the name, and the emptied list ends the
  // loop.
  while (!desktops.empty()) {
    const std::size_t end = desktops.find(':');
    const std::string_view name = desktops.substr(0, end);
    desktops = end == std::string_view::npos ? std::string_view{} : desktops.substr(end + 1);
    if (equalsIgnoringCase(name, "sway") || equalsIgnoringCase(name, "wlroots"))
      return DesktopFamily::wlroots;
    if (equalsIgnoringCase(name, "KDE")) return DesktopFamily::kde;
    if (equalsIgnoringCase(name, "GNOME") || equalsIgnoringCase(name, "GNOME-Classic"))
      return DesktopFamily::gnome;
  }
  return DesktopFamily::other;
}

}  // namespace

std::string_view toString(DesktopFamily family) {
  switch (family) {
    case DesktopFamily::wlroots: return "wlroots";
    case DesktopFamily::kde: return "kde";
    case DesktopFamily::gnome: return "gnome";
    case DesktopFamily::other: return "other";
  }
  return "other";
}

DesktopSession desktopSession(
    const std::function<std::optional<std::string>(std::string_view)>& variable) {
  // A variable set to nothing counts as unset, so an empty WAYLAND_DISPLAY does not make this a
  // Wayland session.
  auto value = [&](std::string_view name) -> std::optional<std::string> {
    std::optional<std::string> raw = variable(name);
    if (raw && raw->empty()) return std::nullopt;
    return raw;
  };
  DesktopSession session;
  const std::optional<std::string> type = value("XDG_SESSION_TYPE");
  session.wayland =
      value("WAYLAND_DISPLAY").has_value() || (type && equalsIgnoringCase(*type, "wayland"));
  session.display = value("DISPLAY");
  session.swaySocket = value("SWAYSOCK");
  session.family = familyOf(value("XDG_CURRENT_DESKTOP").value_or(""));
  // sway names itself through its socket even where the desktop variable is left unset.
  if (session.family == DesktopFamily::other && session.swaySocket)
    session.family = DesktopFamily::wlroots;
  return session;
}

DesktopSession currentDesktopSession() {
  return desktopSession([](std::string_view name) -> std::optional<std::string> {
    // A string_view need not end in the null byte getenv relies on, hence the copy.
    const char* raw = std::getenv(std::string(name).c_str());
    if (raw == nullptr) return std::nullopt;
    return std::string(raw);
  });
}

}  // namespace ostrel
