// Prints what this session's window system says, as one JSON object: the frontmost
// application, whether capture is allowed, and each on-screen window with its frame, layer and
// scale. Tests run it as a desktop session's user.
#include <iostream>
#include <nlohmann/json.hpp>

#include "OstrelOCRCore/LinuxPlatform.h"
#include "WindowSystem.h"

int main() {
  using namespace FocusedWindowOCRService;
  ostrel::ocr::installLinuxPlatform();
  const std::shared_ptr<WindowSystem> system = windowSystem();
  nlohmann::json report;
  if (auto app = system->frontmostApplication({}))
    report["frontmost"] = {{"pid", app->processID}, {"name", app->localizedName.value_or("")}};
  report["preflight"] = system->preflightScreenCaptureAccess({});
  report["windows"] = nlohmann::json::array();
  auto windows = system->shareableWindows(false, true, {});
  if (!windows) {
    report["error"] = errorDescription(windows.error());
  } else {
    for (const auto& window : *windows) {
      const WindowContentInfo info = system->contentInfo(window, {});
      report["windows"].push_back({{"pid", window.owningProcessID.value_or(0)},
                                   {"x", window.frame.x},
                                   {"y", window.frame.y},
                                   {"width", window.frame.width},
                                   {"height", window.frame.height},
                                   {"layer", window.windowLayer},
                                   {"scale", info.pointPixelScale}});
    }
  }
  std::cout << report.dump() << std::endl;
  return 0;
}
