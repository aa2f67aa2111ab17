/*
 * Explains why the screen could not be read and what the user can do about it.
 * `screenAccessFailure` first works out the kind of session from the environment, then picks the
 * error word by the refusal and the advice by refusal and session together. All its failures share
 * one exit status, so scripts can tell the cases apart only by the error word. Nothing is changed
 * on the system here; commands appear only as text for the user to run.
 */
#include "ScreenAccessAdvice.h"

#include <string>

#include "HelperStart.h"
#include "WindowSystemChoice.h"

using FocusedWindowOCRService::ScreenAccessRefusal;
using FocusedWindowOCRService::WindowSystemBackend;

namespace {

// The kinds of session that get advice of their own; `sway` stands for whatever is classed as
// wlroots.
enum class Session { none, x11, sway, plasma, gnome, otherWayland };

Session sessionOf(const Environment& environment) {
  const ostrel::DesktopSession desktop = ostrel::desktopSession(environment);
  // Kept in a local variable because the `string_view` passed on below points into this string.
  const std::optional<std::string> override =
      environment(FocusedWindowOCRService::windowSystemOverrideVariable);
  const auto choice = FocusedWindowOCRService::chooseWindowSystem(
      desktop, override ? std::optional<std::string_view>(*override) : std::nullopt);
  switch (choice.backend) {
    case WindowSystemBackend::none: return Session::none;
    case WindowSystemBackend::x11: return Session::x11;
    // Only Wayland goes on to the desktop family. Under X11 the advice is the same for each
    // desktop, so a KDE session there is `x11`, not `plasma`.
    case WindowSystemBackend::wayland: break;
  }
  switch (choice.desktop) {
    case ostrel::DesktopFamily::wlroots: return Session::sway;
    case ostrel::DesktopFamily::kde: return Session::plasma;
    case ostrel::DesktopFamily::gnome: return Session::gnome;
    case ostrel::DesktopFamily::other: return Session::otherWayland;
  }
  // Reached only by a value outside the enumerators; the switches name their cases without a
  // default, so a compiler can warn when a new one is not handled.
  return Session::otherWayland;
}

// An unset variable shows as nothing after the "=", which tells the user as much as a wrong value
// would.
std::string value(const Environment& environment, std::string_view name) {
  return environment(name).value_or("");
}

std::string noDisplay(Session session, const Environment& environment) {
  switch (session) {
    case Session::none:
      return "no desktop session to read: neither WAYLAND_DISPLAY nor DISPLAY is set; run this "
             "in a terminal of your desktop session";
    case Session::x11:
      return "the X display DISPLAY=" + value(environment, "DISPLAY") +
             " cannot be reached; check DISPLAY and XAUTHORITY, or run this in a terminal of "
             "that session";
    // The Wayland sessions are left; which compositor runs makes no difference when its display
    // cannot be reached.
    default:
      return "the Wayland display WAYLAND_DISPLAY=" + value(environment, "WAYLAND_DISPLAY") +
             " cannot be reached; run this in a terminal of that session";
  }
}

std::string compositorNotAnswering(Session session, const Environment& environment) {
  switch (session) {
    case Session::sway:
      return "sway does not answer on its IPC socket SWAYSOCK=" + value(environment, "SWAYSOCK") +
             "; check that sway runs and that SWAYSOCK names its socket (swaymsg -t get_version "
             "tells), or run this in a terminal opened in sway";
    case Session::plasma:
      return "KWin does not answer on the session bus; check that this is a Plasma session and "
             "that DBUS_SESSION_BUS_ADDRESS names its bus (run this in a terminal of the session)";
    case Session::gnome:
      return "GNOME's accessibility bus does not answer, so the focused window cannot be found; "
             "turn on assistive technologies (gsettings set org.gnome.desktop.interface "
             "toolkit-accessibility true) and log in again";
    // Also covers X11 and no session, should a refusal of this kind be reported there.
    default: return "the compositor does not answer; run this in a terminal of the desktop session";
  }
}

std::string portalMissing(Session session) {
  const std::string start = "no desktop portal offers screenshots on the session bus; install ";
  switch (session) {
    case Session::sway:
      return start +
             "xdg-desktop-portal, xdg-desktop-portal-wlr and grim (sudo apt install "
             "xdg-desktop-portal-wlr grim) and let sway start them (exec "
             "/usr/libexec/xdg-desktop-portal-wlr in its configuration)";
    case Session::plasma:
      return start +
             "xdg-desktop-portal-kde (sudo apt install xdg-desktop-portal-kde), then log "
             "in again";
    case Session::gnome:
      return start +
             "xdg-desktop-portal-gnome (sudo apt install xdg-desktop-portal-gnome), then "
             "log in again";
    default: return start + "xdg-desktop-portal and the portal backend of this desktop";
  }
}

// Sway gets a command that writes the permission directly, while the other sessions are sent to
// the main program, which makes the desktop ask. `bundledProgram` supplies its path, so the
// printed command also works when that folder is not on PATH.
std::string notGranted(Session session) {
  const std::string start = "screenshots are not granted in the desktop portal's permission store";
  const std::string request = bundledProgram("Ostrel") + " --request-permission screenRecording";
  switch (session) {
    // The command is meant to be pasted into a shell: the escaped double quotes keep the single
    // quotes of ['yes'] intact, so that gdbus receives them.
    case Session::sway:
      // xdg-desktop-portal-wlr asks nobody: the store's entry is the grant.
      return start +
             "; grant them once with: gdbus call --session --dest "
             "org.freedesktop.impl.portal.PermissionStore --object-path "
             "/org/freedesktop/impl/portal/PermissionStore --method "
             "org.freedesktop.impl.portal.PermissionStore.SetPermission screenshot true "
             "screenshot '' \"['yes']\"";
    case Session::plasma:
    case Session::gnome:
      return start + "; run " + request +
             " and allow it when the desktop asks (an earlier \"no\" is changed in the privacy "
             "settings, under screenshots)";
    default: return start + "; run " + request + " and allow it when the desktop asks";
  }
}

}  // namespace

Failure screenAccessFailure(std::optional<ScreenAccessRefusal> refusal,
                            const Environment& environment) {
  const Session session = sessionOf(environment);
  // With no reason given, the absence of a session is itself the reason. A refusal the caller did
  // name is never replaced.
  if (!refusal && session == Session::none) refusal = ScreenAccessRefusal::noDisplay;
  // There is a session but no known cause, so the message states the fact without advice.
  if (!refusal) {
    return Failure{exitNothingToCapture, "no_screen_access",
                   "the screen cannot be read: the desktop refuses to hand out other windows' "
                   "pixels"};
  }
  // The two portal cases need no environment, as their texts quote no variable.
  switch (*refusal) {
    case ScreenAccessRefusal::noDisplay:
      return Failure{exitNothingToCapture, "no_display", noDisplay(session, environment)};
    case ScreenAccessRefusal::compositorNotAnswering:
      return Failure{exitNothingToCapture, "compositor_not_answering",
                     compositorNotAnswering(session, environment)};
    case ScreenAccessRefusal::portalMissing:
      return Failure{exitNothingToCapture, "portal_missing", portalMissing(session)};
    case ScreenAccessRefusal::screenshotsNotGranted:
      return Failure{exitNothingToCapture, "screenshots_not_granted", notGranted(session)};
  }
  // Fallback for a refusal outside the enumerators, so the function returns a failure in any case.
  return Failure{exitNothingToCapture, "no_screen_access", "the screen cannot be read"};
}
