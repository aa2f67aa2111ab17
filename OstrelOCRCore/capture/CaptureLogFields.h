#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "OstrelOCRCore/RecognitionRecords.h"

namespace FocusedWindowOCRService {

// Whole milliseconds of wall-clock time since `start`, truncated, never negative.
std::int64_t elapsedMilliseconds(std::chrono::system_clock::time_point start);

// The diagnostic fields log lines share, with their stand-ins for absent values.
std::string attemptsField(const std::optional<std::int64_t>& attempts);  // "unknown"
std::string domainField(const std::optional<std::string>& domain);       // "none"
std::string codeField(const std::optional<std::int64_t>& code);          // "0"
std::int64_t locatedLineCount(const FocusedWindowContext& context);

}  // namespace FocusedWindowOCRService
