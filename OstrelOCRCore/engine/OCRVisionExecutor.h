#pragma once

#include <functional>
#include <mutex>

#include "OCRRecognizerRuntime.h"
#include "ostrel/TaskQueue.h"

namespace FocusedWindowOCRService {

// The process-wide home of the recogniser runtime, the fast-pass lock and the serial
// readiness queue. Created on first use and never destroyed.
class OCRVisionExecutor {
 public:
  OCRVisionExecutor();
  OCRVisionExecutor(const OCRVisionExecutor&) = delete;
  OCRVisionExecutor& operator=(const OCRVisionExecutor&) = delete;

  OCRRecognizerRuntime recognizer;
  // Held for the whole of a fast pass: one fast pass at a time in the process.
  std::mutex fastLock;

  // Schedules `work` on the readiness queue the first time it is called; later calls return
  // at once.
  void startReadinessBootstrap(std::function<void()> work);
  // Waits until the readiness queue is idle (tests).
  void waitForReadinessQueue();

 private:
  std::mutex stateLock;
  bool prewarmingStarted = false;
  ostrel::TaskQueue readinessQueue;
};

OCRVisionExecutor& visionExecutor();

}  // namespace FocusedWindowOCRService
