#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "OCRVisionExecutor.h"
#include "OstrelOCRCore/FocusedWindowOCRService.h"
#include "OstrelOCRCore/OCRLog.h"
#include "TemporaryHome.h"

namespace FocusedWindowOCRService::testing {

// Everything the OCR log file holds so far.
inline std::string engineLog() {
  OCRLog::logger().drain();
  return ostrel::testing::readFile(OCRLog::logger().fileURL());
}

inline std::size_t occurrences(std::string_view text, std::string_view piece) {
  std::size_t count = 0;
  for (auto at = text.find(piece); at != std::string_view::npos; at = text.find(piece, at + 1)) {
    ++count;
  }
  return count;
}

// Starts the readiness bootstrap and waits until it has finished.
inline void runPrewarmingToEnd() {
  startPrewarming();
  visionExecutor().waitForReadinessQueue();
}

}  // namespace FocusedWindowOCRService::testing
