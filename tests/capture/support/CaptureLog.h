#pragma once

#include <string>
#include <vector>

namespace ostrel::testing {

// The OCR log's lines so far, without their time stamps: "[INFO] tavik: message".
std::vector<std::string> capturedLogLines();
// The lines whose message starts with `prefix` (any level and category).
std::vector<std::string> capturedLogLinesStartingWith(const std::string& prefix);

}  // namespace ostrel::testing
