#include "CaptureSettings.h"

#include <future>
#include <mutex>

#include "OstrelOCRCore/FocusedWindowCapture.h"

namespace FocusedWindowOCRService {

namespace {
std::mutex settingsMutex;
std::string& ownIdentifier() {
  static std::string identifier;
  return identifier;
}
MainThreadExecutor& executor() {
  static MainThreadExecutor installed;
  return installed;
}
}  // namespace

void setRunningApplicationIdentifier(std::string identifier) {
  std::lock_guard lock(settingsMutex);
  ownIdentifier() = std::move(identifier);
}

std::string runningApplicationIdentifier() {
  std::lock_guard lock(settingsMutex);
  return ownIdentifier();
}

void setMainThreadExecutor(MainThreadExecutor newExecutor) {
  std::lock_guard lock(settingsMutex);
  executor() = std::move(newExecutor);
}

void runOnMainThread(const std::function<void()>& job) {
  MainThreadExecutor post;
  {
    std::lock_guard lock(settingsMutex);
    post = executor();
  }
  if (!post) {
    job();
    return;
  }
  // The executor may run the job later on another thread; wait until it has. If it drops the
  // job unrun, the broken promise still wakes us.
  auto done = std::make_shared<std::promise<void>>();
  auto finished = done->get_future();
  try {
    post([done, &job] {
      try {
        job();
      } catch (...) {
      }
      done->set_value();
    });
  } catch (...) {
    return;
  }
  finished.wait();
}

}  // namespace FocusedWindowOCRService
