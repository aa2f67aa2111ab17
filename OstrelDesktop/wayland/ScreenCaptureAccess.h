#pragma once

#include "SessionBus.h"

// How this process may reach the screen of a Wayland session without asking anyone; the OCR
// capture takes that path and the permission probe reports it, so the two always agree.
namespace ostrel::desktop::wayland {

enum class ScreenPath { compositor, portal, none };

// On a wlroots desktop (`compositorCopy`) the compositor copies its screen for any client of
// the session (screencopy). We take that path only when the user has said yes to screenshots
// in the desktop portal's permission store, or where the session runs no permission store at
// all (no one was asked, so no one said no). Elsewhere, and where the compositor offers no
// copy, the portal's non-interactive screenshot, which needs that same yes.
ScreenPath screenPath(bool compositorCopy, const bus::Budget& budget);

}  // namespace ostrel::desktop::wayland
