#include "CaptureWork.h"

#include <condition_variable>
#include <mutex>

#include "OCRVisionExecutor.h"

namespace FocusedWindowOCRService {

namespace {
struct Counter {
  std::mutex mutex;
  std::condition_variable idle;
  int running = 0;
};
Counter& counter() {
  // Leaked on purpose: detached work may finish after static destruction began.
  static Counter* const instance = new Counter;
  return *instance;
}
void started() {
  std::lock_guard lock(counter().mutex);
  ++counter().running;
}
void finished() {
  auto& work = counter();
  std::lock_guard lock(work.mutex);
  if (--work.running == 0) work.idle.notify_all();
}
}  // namespace

CaptureWorkScope::CaptureWorkScope() {
  started();
}
CaptureWorkScope::~CaptureWorkScope() {
  finished();
}

void startCaptureWork(std::function<void()> job) {
  started();
  auto run = [job = std::move(job)]() mutable {
    try {
      job();
    } catch (...) {
    }
    finished();
  };
  try {
    // A thread the engine owns and joins once it ends, not a detached one.
    visionExecutor().raceWork.execute(run);
  } catch (...) {
    run();
  }
}

void waitForCaptureWork() {
  auto& work = counter();
  std::unique_lock lock(work.mutex);
  work.idle.wait(lock, [&] { return work.running == 0; });
}

}  // namespace FocusedWindowOCRService
