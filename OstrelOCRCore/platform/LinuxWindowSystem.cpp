#include <cstdlib>

#include "NullWindowSystem.h"
#include "OstrelOCRCore/OCRLog.h"
#include "WindowSystem.h"
#include "WindowSystemBackends.h"
#include "WindowSystemChoice.h"

namespace FocusedWindowOCRService {

// Called once per process, when the first capture asks for the window system.
std::shared_ptr<WindowSystem> makePlatformWindowSystem() {
  const ostrel::DesktopSession session = ostrel::currentDesktopSession();
  std::optional<std::string_view> override;
  if (const char* raw = std::getenv(std::string(windowSystemOverrideVariable).c_str()); raw && *raw)
    override = raw;
  const WindowSystemChoice choice = chooseWindowSystem(session, override);
  OCRLog::info(OCRLog::Category::tavik, windowSystemChoiceLine(choice, override));
  switch (choice.backend) {
    case WindowSystemBackend::x11: return makeX11WindowSystem();
    case WindowSystemBackend::wayland: return makeWaylandWindowSystem(session);
    case WindowSystemBackend::none: break;
  }
  return std::make_shared<NullWindowSystem>();
}

}  // namespace FocusedWindowOCRService
