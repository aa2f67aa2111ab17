/*
 * Reads the OCR log back from its file so that tests can check what was written. Both line readers
 * go through one helper that drains the logger, strips the time stamps and optionally drops the
 * backend line. NewLogLines remembers how many lines it has seen, and the pattern matcher works on
 * single lines without touching the log.
 */
#include "CaptureLog.h"

#include <algorithm>
#include <cctype>
#include <sstream>

#include "OstrelOCRCore/OCRLog.h"
#include "TemporaryHome.h"

namespace ostrel::testing {

namespace {
std::vector<std::string> allLogLines(bool withBackendLine) {
  // Drain first, so that the file is read only after the logger has been asked to finish its
  // pending lines.
  OCRLog::logger().drain();
  std::istringstream in(readFile(OCRLog::logger().fileURL()));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    // "2025-03-14T09:26:53Z [INFO] tavik: message"
    const auto stamp = line.find(' ');
    std::string entry = stamp == std::string::npos ? line : line.substr(stamp + 1);
    // The process's one line naming its window-system backend precedes whatever it captures;
    // the tests that care read it with capturedLogLinesStartingWith.
    if (!withBackendLine && entry.find(": window system backend=") != std::string::npos) continue;
    lines.push_back(std::move(entry));
  }
  return lines;
}
}  // namespace

std::vector<std::string> capturedLogLines() {
  return allLogLines(false);
}

std::vector<std::string> capturedLogLinesStartingWith(const std::string& prefix) {
  std::vector<std::string> matching;
  for (const auto& line : allLogLines(true)) {
    // The message starts after the first ": ", so in "[INFO] tavik: message" the prefix is
    // compared from "message" on.
    const auto colon = line.find(": ");
    if (colon != std::string::npos && line.compare(colon + 2, prefix.size(), prefix) == 0)
      matching.push_back(line);
  }
  return matching;
}

// Walks the line once and never backtracks: "#" and "*" take as much as they can and need at least
// one character. "#x#" fits "640x400", but "*:" cannot fit "abc:" because "*" has already taken
// the colon.
bool lineMatches(const std::string& line, const std::string& pattern) {
  std::size_t at = 0;
  for (char wanted : pattern) {
    if (wanted == '#') {
      if (at < line.size() && line[at] == '-') ++at;
      const std::size_t start = at;
      while (at < line.size() && std::isdigit(static_cast<unsigned char>(line[at]))) ++at;
      if (at == start) return false;
    } else if (wanted == '*') {
      const std::size_t start = at;
      while (at < line.size() && !std::isspace(static_cast<unsigned char>(line[at]))) ++at;
      if (at == start) return false;
    } else {
      if (at >= line.size() || line[at] != wanted) return false;
      ++at;
    }
  }
  return at == line.size();
}

std::vector<std::string> NewLogLines::operator()() {
  auto lines = capturedLogLines();
  // The min keeps the start within range if the log now has fewer lines than were seen before.
  std::vector<std::string> fresh(lines.begin() + std::min(seen_, lines.size()), lines.end());
  seen_ = lines.size();
  return fresh;
}

}  // namespace ostrel::testing
