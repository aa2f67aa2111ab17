#pragma once

#include <memory>

#include "WindowSystem.h"
#include "ostrel/DesktopSession.h"

// The backends the run-time choice picks from; each platform folder defines its own.
namespace FocusedWindowOCRService {

std::shared_ptr<WindowSystem> makeX11WindowSystem();
// The compositor adapter follows the session's desktop family.
std::shared_ptr<WindowSystem> makeWaylandWindowSystem(const ostrel::DesktopSession& session);

}  // namespace FocusedWindowOCRService
