#include "CaptureLog.h"

#include <sstream>

#include "OstrelOCRCore/OCRLog.h"
#include "TemporaryHome.h"

namespace ostrel::testing {

std::vector<std::string> capturedLogLines() {
  OCRLog::logger().drain();
  std::istringstream in(readFile(OCRLog::logger().fileURL()));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    // "2025-03-14T09:26:53Z [INFO] tavik: message"
    const auto stamp = line.find(' ');
    lines.push_back(stamp == std::string::npos ? line : line.substr(stamp + 1));
  }
  return lines;
}

std::vector<std::string> capturedLogLinesStartingWith(const std::string& prefix) {
  std::vector<std::string> matching;
  for (const auto& line : capturedLogLines()) {
    const auto colon = line.find(": ");
    if (colon != std::string::npos && line.compare(colon + 2, prefix.size(), prefix) == 0)
      matching.push_back(line);
  }
  return matching;
}

}  // namespace ostrel::testing
