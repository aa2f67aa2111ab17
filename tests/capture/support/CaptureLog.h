#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace ostrel::testing {

// The OCR log's lines so far, without their time stamps: "[INFO] tavik: message"; all but
// the line naming the window-system backend.
std::vector<std::string> capturedLogLines();
// The lines whose message starts with `prefix` (any level and category).
std::vector<std::string> capturedLogLinesStartingWith(const std::string& prefix);

// Hands out the OCR log's lines a piece at a time: each call, those written since the last.
class NewLogLines {
 public:
  std::vector<std::string> operator()();

 private:
  std::size_t seen_ = 0;
};

// Whether `line` fits `pattern`, where "#" stands for a whole number (optionally negative)
// and "*" for a run of non-blank characters; everything else must match exactly.
bool lineMatches(const std::string& line, const std::string& pattern);

}  // namespace ostrel::testing
