// The window-system backend chosen from the session's environment, and its log line.
#include <gtest/gtest.h>

#include <map>

#include "WindowSystemChoice.h"
#include "ostrel/DesktopSession.h"

namespace {

using namespace FocusedWindowOCRService;
using ostrel::DesktopFamily;

// Builds a session from a map and not from the real environment, so the cases don't depend on the
// desktop the tests run on. A variable that is set but empty is passed on as an empty string;
// treating it as unset is left to the code under test.
ostrel::DesktopSession sessionOf(const std::map<std::string, std::string>& environment) {
  return ostrel::desktopSession([&](std::string_view name) -> std::optional<std::string> {
    // The map is keyed by std::string and has no lookup by view, hence the copy of the name.
    auto it = environment.find(std::string(name));
    if (it == environment.end()) return std::nullopt;
    return it->second;
  });
}

// Backend and desktop family are two separate answers. Plasma is recognised as kde in both kinds
// of session, yet its X11 session gets the x11 backend.
TEST(WindowSystemChoice, FollowsTheSession) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> environment;
    // Nothing means that no override was given. The view points at a string literal, so it stays
    // valid for as long as the table does.
    std::optional<std::string_view> override;
    WindowSystemBackend backend;
    DesktopFamily desktop;
  };
  // A Wayland session of a known family gets the wayland backend even when DISPLAY is set too.
  // With an unknown compositor DISPLAY decides between x11 and none. The session type alone is
  // enough to mark Wayland, as in the GNOME row, and SWAYSOCK alone is enough for the wlroots
  // family. A sway desktop with only DISPLAY keeps its family but gets x11.
  const std::vector<Case> cases{
      {"X11 session",
       {{"DISPLAY", ":0"}, {"XDG_SESSION_TYPE", "x11"}},
       {},
       WindowSystemBackend::x11,
       DesktopFamily::other},
      {"sway with XWayland",
       {{"WAYLAND_DISPLAY", "wayland-1"}, {"DISPLAY", ":1"}, {"SWAYSOCK", "/run/sway.sock"}},
       {},
       WindowSystemBackend::wayland,
       DesktopFamily::wlroots},
      {"GNOME on Wayland is asked natively, XWayland or not; vendor named first",
       {{"XDG_SESSION_TYPE", "wayland"},
        {"XDG_CURRENT_DESKTOP", "ubuntu:GNOME"},
        {"DISPLAY", ":0"}},
       {},
       WindowSystemBackend::wayland,
       DesktopFamily::gnome},
      {"Plasma on Wayland without XWayland",
       {{"WAYLAND_DISPLAY", "wayland-0"}, {"XDG_CURRENT_DESKTOP", "KDE"}},
       {},
       WindowSystemBackend::wayland,
       DesktopFamily::kde},
      {"Plasma's X11 session stays on X11",
       {{"DISPLAY", ":0"}, {"XDG_SESSION_TYPE", "x11"}, {"XDG_CURRENT_DESKTOP", "KDE"}},
       {},
       WindowSystemBackend::x11,
       DesktopFamily::kde},
      {"desktop names compare without case",
       {{"WAYLAND_DISPLAY", "w"}, {"XDG_CURRENT_DESKTOP", "Sway"}},
       {},
       WindowSystemBackend::wayland,
       DesktopFamily::wlroots},
      {"an unknown compositor with XWayland: X11 is the way in",
       {{"WAYLAND_DISPLAY", "wayland-0"}, {"XDG_CURRENT_DESKTOP", "Hyprland"}, {"DISPLAY", ":0"}},
       {},
       WindowSystemBackend::x11,
       DesktopFamily::other},
      {"an unknown compositor without X: none",
       {{"WAYLAND_DISPLAY", "wayland-0"}, {"XDG_CURRENT_DESKTOP", "Hyprland"}},
       {},
       WindowSystemBackend::none,
       DesktopFamily::other},
      {"nothing at all", {}, {}, WindowSystemBackend::none, DesktopFamily::other},
      {"empty values count as unset",
       {{"WAYLAND_DISPLAY", ""}, {"DISPLAY", ""}},
       {},
       WindowSystemBackend::none,
       DesktopFamily::other},
      {"XWayland alone on a sway desktop",
       {{"DISPLAY", ":1"}, {"XDG_CURRENT_DESKTOP", "sway"}},
       {},
       WindowSystemBackend::x11,
       DesktopFamily::wlroots},
      {"the override wins",
       {{"DISPLAY", ":0"}},
       "none",
       WindowSystemBackend::none,
       DesktopFamily::other},
      {"the override reaches Wayland",
       {{"DISPLAY", ":0"}, {"SWAYSOCK", "/s"}},
       "wayland",
       WindowSystemBackend::wayland,
       DesktopFamily::wlroots},
      {"an unknown override is ignored",
       {{"DISPLAY", ":0"}},
       "X11",
       WindowSystemBackend::x11,
       DesktopFamily::other},
  };
  for (const Case& c : cases) {
    // The override changes the backend only; the desktop family still comes from the session, so
    // both are checked for each case.
    const WindowSystemChoice choice = chooseWindowSystem(sessionOf(c.environment), c.override);
    EXPECT_EQ(choice.backend, c.backend) << c.name;
    EXPECT_EQ(choice.desktop, c.desktop) << c.name;
  }
}

// The raw override is passed in a second time because the choice alone doesn't show whether one
// was given or ignored.
TEST(WindowSystemChoice, NamesItselfInOneLine) {
  const auto sway = sessionOf({{"WAYLAND_DISPLAY", "wayland-1"}, {"SWAYSOCK", "/s"}});
  EXPECT_EQ(windowSystemChoiceLine(chooseWindowSystem(sway, {}), {}),
            "window system backend=wayland desktop=wlroots");
  // An accepted override replaces the backend, while the desktop stays that of the session.
  EXPECT_EQ(windowSystemChoiceLine(chooseWindowSystem(sway, "x11"), "x11"),
            "window system backend=x11 desktop=wlroots override=x11");
  // "mir" names no backend, so the session's own choice stands and the text is reported under a
  // different key. A reader of the log can tell that a setting had no effect.
  EXPECT_EQ(windowSystemChoiceLine(chooseWindowSystem(sway, "mir"), "mir"),
            "window system backend=wayland desktop=wlroots ignoredOverride=mir");
}

// The names serve as override values and as log text, so each must read back to the backend it
// came from.
TEST(WindowSystemChoice, BackendNamesRoundTripExactly) {
  for (auto backend :
       {WindowSystemBackend::x11, WindowSystemBackend::wayland, WindowSystemBackend::none})
    EXPECT_EQ(ostrel::fromString<WindowSystemBackend>(toString(backend)), backend);
  // Reading is strict about case, and an empty name gives nothing; it does not turn into the
  // backend called none.
  EXPECT_FALSE(ostrel::fromString<WindowSystemBackend>("Wayland").has_value());
  EXPECT_FALSE(ostrel::fromString<WindowSystemBackend>("").has_value());
}

}  // namespace
