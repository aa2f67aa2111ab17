#pragma once

#include <functional>

namespace FocusedWindowOCRService {

// Runs `job` on a thread of its own (inline when no thread can be started) and counts it
// until it ends, so that tests and orderly exits can wait for captures still under way.
void startCaptureWork(std::function<void()> job);
// Counts the enclosing work (such as a job a time limit abandoned) while it lives.
class CaptureWorkScope {
 public:
  CaptureWorkScope();
  ~CaptureWorkScope();
  CaptureWorkScope(const CaptureWorkScope&) = delete;
  CaptureWorkScope& operator=(const CaptureWorkScope&) = delete;
};

// Waits until no capture work is running.
void waitForCaptureWork();

}  // namespace FocusedWindowOCRService
