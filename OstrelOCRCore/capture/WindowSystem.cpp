#include "WindowSystem.h"

#include <signal.h>

#include <cerrno>
#include <mutex>

#include "NullWindowSystem.h"

namespace FocusedWindowOCRService {

namespace {
std::mutex systemMutex;
std::shared_ptr<WindowSystem>& installedSystem() {
  static std::shared_ptr<WindowSystem> system;
  return system;
}
WindowSystemFactory& installedFactory() {
  static WindowSystemFactory factory;
  return factory;
}
}  // namespace

std::shared_ptr<WindowSystem> windowSystem() {
  std::lock_guard lock(systemMutex);
  auto& system = installedSystem();
  // Made once per process, when the first capture asks for the window system.
  if (!system) {
    if (const auto& factory = installedFactory()) system = factory();
    if (!system) system = std::make_shared<NullWindowSystem>();
  }
  return system;
}

void setWindowSystemFactory(WindowSystemFactory factory) {
  std::lock_guard lock(systemMutex);
  installedFactory() = std::move(factory);
}

bool WindowSystem::processExists(std::int32_t processID) {
  // EPERM: it runs, as another user.
  return processID > 0 && (::kill(processID, 0) == 0 || errno == EPERM);
}

void setWindowSystem(std::shared_ptr<WindowSystem> system) {
  std::lock_guard lock(systemMutex);
  installedSystem() = std::move(system);
}

std::string_view toString(ScreenAccessRefusal refusal) {
  switch (refusal) {
    case ScreenAccessRefusal::noDisplay: return "noDisplay";
    case ScreenAccessRefusal::compositorNotAnswering: return "compositorNotAnswering";
    case ScreenAccessRefusal::portalMissing: return "portalMissing";
    case ScreenAccessRefusal::screenshotsNotGranted: return "screenshotsNotGranted";
  }
  return "noDisplay";
}

std::string errorDescription(const OCRErrorCode& error) {
  if (error.domain == windowCaptureErrorDomain) {
    switch (static_cast<WindowCaptureError>(error.code)) {
      case WindowCaptureError::displayUnavailable: return "the display cannot be reached";
      case WindowCaptureError::windowUnavailable: return "the window is no longer available";
      case WindowCaptureError::captureFailed: return "the window system refused the capture";
      case WindowCaptureError::unsupportedPixelFormat:
        return "the window's pixel format is not supported";
      case WindowCaptureError::permissionDenied: return "the desktop refused the capture";
    }
  }
  if (error.domain == ocrErrorDomain && error.code == static_cast<std::int64_t>(OCRError::timedOut))
    return "the operation timed out";
  if (error.domain == cancellationErrorDomain) return "the operation was cancelled";
  return "error " + std::to_string(error.code) + " (" + error.domain + ")";
}

}  // namespace FocusedWindowOCRService
