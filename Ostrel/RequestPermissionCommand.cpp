/*
 * Turns a permission name from the command line into advice on standard error. An unknown name
 * ends with status 2 and the list of known names. Screen recording first goes to the desktop's
 * portal, and an outcome from there settles the command; otherwise a snapshot of the process's
 * grants decides whether a hint is printed. Both of these paths return 0, granted or not, so the
 * status only tells whether the name was understood.
 */
#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>

#include "Commands.h"
#include "OstrelPermissionsCore/DesktopPermissionRequest.h"
#include "OstrelPermissionsCore/GatePermission.h"
#include "OstrelPermissionsCore/PermissionsProbe.h"

namespace {

constexpr int usageStatus = 2;

// What the user can do about a grant this process lacks. X11 has no consent prompt, so
// the grants are the display itself, device-node groups and the sound server.
std::string_view hintFor(GatePermission permission) {
  switch (permission) {
    case GatePermission::microphone:
      return "microphone: no PipeWire or PulseAudio socket in $XDG_RUNTIME_DIR and no usable "
             "/dev/snd/pcmC*D*c; start the sound server or join the \"audio\" group";
    case GatePermission::inputMonitoring:
      return "input monitoring: no X display offering XInputExtension 2 and no readable "
             "/dev/input/event*; run under X11 or join the \"input\" group";
    case GatePermission::accessibility:
      return "accessibility: the X display ($DISPLAY) is unreachable or offers no XTEST "
             "extension";
    case GatePermission::screenRecording:
      return "screen recording: the X display ($DISPLAY) is unreachable or refuses to hand out "
             "its pixels";
    case GatePermission::calendar: return "calendar: no calendar access is available";
    case GatePermission::camera:
      return "camera: no readable and writable /dev/video*; join the \"video\" group and log in "
             "again";
  }
  // Reached only by a value outside the listed cases. The switch has no default, so a compiler can
  // warn when an enumerator is added without a hint.
  return "";
}

// Long enough for a person to read the desktop's question and answer it.
constexpr std::chrono::minutes portalAnswerWait{2};

// Empty for granted, which the caller tests for first and then prints nothing.
std::string_view portalHintFor(PermissionsProbe::DesktopRequestOutcome outcome) {
  using PermissionsProbe::DesktopRequestOutcome;
  switch (outcome) {
    case DesktopRequestOutcome::granted: return "";
    case DesktopRequestOutcome::refused:
      return "screen recording: the desktop portal refused screenshots; allow applications to "
             "take screenshots in the desktop's privacy settings";
    case DesktopRequestOutcome::unanswered:
      return "screen recording: the desktop portal's question was not answered in time";
    case DesktopRequestOutcome::unavailable:
      return "screen recording: no desktop portal offers screenshots on the session bus; "
             "install xdg-desktop-portal and the backend for this desktop";
  }
  return "";
}

std::string knownNames() {
  std::string names;
  for (GatePermission permission : GatePermissions::allCases) {
    // The separator goes before each name but the first, so two names a and b give "a, b".
    if (!names.empty()) names += ", ";
    names += toString(permission);
  }
  return names;
}

}  // namespace

int runRequestPermission(std::string_view rawValue) {
  const auto permission = ostrel::fromString<GatePermission>(rawValue);
  if (!permission) {
    const std::string names = knownNames();
    // A string_view need not end in a null byte, so its length is passed along; the precision of
    // %.*s must be an int, hence the cast.
    std::fprintf(stderr, "Ostrel: unknown permission \"%.*s\" (known: %s)\n",
                 static_cast<int>(rawValue.size()), rawValue.data(), names.c_str());
    return usageStatus;
  }
  if (*permission == GatePermission::screenRecording) {
    // A Wayland desktop asks its user itself, through its portal.
    if (auto outcome = PermissionsProbe::requestScreenCaptureFromDesktop(portalAnswerWait)) {
      if (*outcome != PermissionsProbe::DesktopRequestOutcome::granted) {
        const std::string_view hint = portalHintFor(*outcome);
        std::fprintf(stderr, "Ostrel: %.*s\n", static_cast<int>(hint.size()), hint.data());
      }
      return 0;
    }
  }
  if (!isGranted(*permission, PermissionsProbe::snapshot())) {
    const std::string_view hint = hintFor(*permission);
    std::fprintf(stderr, "Ostrel: %.*s\n", static_cast<int>(hint.size()), hint.data());
  }
  return 0;
}
