#include "OCRVisionExecutor.h"

#include <algorithm>
#include <string>
#include <thread>
#include <utility>

namespace FocusedWindowOCRService {

namespace {
// Recognition (and the recogniser's own threads, which inherit it) yields to the threads that
// answer pings and read requests: a busy helper still answers at once.
constexpr int recognitionNiceness = 5;
}  // namespace

OCRVisionExecutor::OCRVisionExecutor()
    : timers(std::string(OSTREL_PRODUCT_ID_PREFIX) + ".ocr-timers"),
      recognitionWorkers(std::string(OSTREL_PRODUCT_ID_PREFIX) + ".ocr-recognition",
                         std::clamp(std::thread::hardware_concurrency(), 4u, 16u),
                         recognitionNiceness),
      readinessQueue(std::string(OSTREL_PRODUCT_ID_PREFIX) + ".ocr-readiness", 1,
                     recognitionNiceness) {}

void OCRVisionExecutor::startReadinessBootstrap(std::function<void()> work) {
  readinessQueue.submit(std::move(work));
}

void OCRVisionExecutor::waitForReadinessQueue() {
  readinessQueue.drain();
}

OCRVisionExecutor& visionExecutor() {
  // Destroyed at exit, after the work in flight: its queues finish what they hold, the race
  // threads are asked to stop, and all are joined. The recognisers they use are never destroyed.
  static OCRVisionExecutor executor;
  return executor;
}

}  // namespace FocusedWindowOCRService
