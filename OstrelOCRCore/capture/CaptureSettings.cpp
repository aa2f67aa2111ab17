/*
 * Keeps two process-wide settings behind one mutex, the program's own identifier and the
 * main-thread executor, and routes jobs through that executor.
 */
#include "CaptureSettings.h"

#include <mutex>

#include "CaptureWork.h"
#include "OstrelOCRCore/FocusedWindowCapture.h"

namespace FocusedWindowOCRService {

namespace {
std::mutex settingsMutex;
// Built on first use; callers must hold settingsMutex while they use the reference.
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

void postToMainThread(std::function<void()> job) {
  MainThreadExecutor post;
  {
    // Copies the executor and releases the lock before calling it: an executor may run the job
    // inline, and the frontmost lookup takes this same mutex through
    // runningApplicationIdentifier().
    std::lock_guard lock(settingsMutex);
    post = executor();
  }
  if (post) {
    post(std::move(job));
  } else {
    startCaptureWork(std::move(job));
  }
}

}  // namespace FocusedWindowOCRService
