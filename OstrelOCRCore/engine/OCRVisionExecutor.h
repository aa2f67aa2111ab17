#pragma once

#include <functional>
#include <mutex>

#include "ostrel/OwnedThreads.h"
#include "ostrel/TaskQueue.h"
#include "ostrel/TimerService.h"

namespace FocusedWindowOCRService {

// The process-wide home of the fast-pass lock and the threads the engine owns: the serial readiness
// queue, the recognition workers, the threads of work under a time limit and the one timer service
// behind every limit. Created on first use; at exit it joins every thread it owns.
class OCRVisionExecutor {
 public:
  OCRVisionExecutor();
  OCRVisionExecutor(const OCRVisionExecutor&) = delete;
  OCRVisionExecutor& operator=(const OCRVisionExecutor&) = delete;

  // Held for the whole of a fast pass: one fast pass at a time in the process.
  std::mutex fastLock;
  // Every race's time limit.
  ostrel::TimerService timers;
  // Scans; they never wait for work queued behind them, so a bounded pool cannot starve
  // itself.
  ostrel::TaskQueue recognitionWorkers;
  // Work under a time limit that may itself wait on the recognition workers (a capture
  // followed by its scan): a thread each, owned here.
  ostrel::OwnedThreads raceWork;

  // Schedules `work` on the readiness queue (each runtime's warm-up, once).
  void startReadinessBootstrap(std::function<void()> work);
  // Waits until the readiness queue is idle (tests).
  void waitForReadinessQueue();

 private:
  ostrel::TaskQueue readinessQueue;
};

OCRVisionExecutor& visionExecutor();

}  // namespace FocusedWindowOCRService
