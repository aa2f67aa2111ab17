/*
 * Picks one window system backend for the session. The desktop session and an optional environment
 * override go into the choice, the choice is logged, and the matching backend is then built.
 */
#include "LinuxWindowSystem.h"

#include <cstdlib>

#include "NullWindowSystem.h"
#include "OstrelOCRCore/OCRLog.h"
#include "WaylandWindowSystem.h"
#include "WindowSystemChoice.h"
#include "X11WindowSystem.h"

namespace ostrel::ocr {

using namespace FocusedWindowOCRService;

std::shared_ptr<WindowSystem> makeLinuxWindowSystem() {
  const ostrel::DesktopSession session = ostrel::currentDesktopSession();
  std::optional<std::string_view> override;
  // A variable that is set but empty counts as no override. The view points into the environment's
  // own storage, not a copy.
  if (const char* raw = std::getenv(std::string(windowSystemOverrideVariable).c_str()); raw && *raw)
    override = raw;
  const WindowSystemChoice choice = chooseWindowSystem(session, override);
  OCRLog::info(OCRLog::Category::tavik, windowSystemChoiceLine(choice, override));
  switch (choice.backend) {
    case WindowSystemBackend::x11: return x11::makeX11WindowSystem();
    case WindowSystemBackend::wayland: return wayland::makeWaylandWindowSystem(session);
    // Leaves the switch for the null backend below, so this case still yields an object.
    case WindowSystemBackend::none: break;
  }
  return std::make_shared<NullWindowSystem>();
}

}  // namespace ostrel::ocr
