#pragma once

#include <chrono>
#include <optional>

// Asking the desktop itself for a grant, where it has a way to ask its user.
namespace PermissionsProbe {

enum class DesktopRequestOutcome {
  granted,     // the desktop said yes (its user may just have been asked)
  refused,     // it said no, or its user did
  unanswered,  // no answer within the wait
  unavailable  // the desktop offers no such request
};

// Screen capture on a Wayland desktop: one non-interactive screenshot through the desktop
// portal, which asks its user when its permission store holds no answer yet and keeps the
// answer there. The picture itself is discarded. Nothing where the session has no portal to
// ask (X11).
std::optional<DesktopRequestOutcome> requestScreenCaptureFromDesktop(
    std::chrono::milliseconds wait);

}  // namespace PermissionsProbe
