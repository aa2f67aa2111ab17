#pragma once

#include <optional>

#include "CommandLine.h"
#include "Failure.h"
#include "WindowSystem.h"

// What a user reads when the desktop will not let this process read the screen: the cause
// the window system named and the next step in the session this process runs in (X11, sway,
// Plasma, GNOME). Exit status 3, one error word per cause.
Failure screenAccessFailure(std::optional<FocusedWindowOCRService::ScreenAccessRefusal> refusal,
                            const Environment& environment);
