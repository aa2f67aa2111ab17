/*
 * Prepares values for capture log entries, putting a fixed stand-by such as "unknown", "none" or 0
 * where a value is absent.
 */
#include "CaptureLogFields.h"

#include <algorithm>

#include "WallClock.h"

namespace FocusedWindowOCRService {

std::int64_t elapsedMilliseconds(std::chrono::system_clock::time_point start) {
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(wallClockNow() - start);
  // The wall clock can be set back after start was taken, and the negative difference is then
  // reported as 0.
  return std::max<std::int64_t>(0, elapsed.count());
}

std::string attemptsField(const std::optional<std::int64_t>& attempts) {
  return attempts ? std::to_string(*attempts) : "unknown";
}
std::string domainField(const std::optional<std::string>& domain) {
  return domain.value_or("none");
}
std::string codeField(const std::optional<std::int64_t>& code) {
  return std::to_string(code.value_or(0));
}

// Of three lines with one lacking a rectangle, 2 are counted.
std::int64_t locatedLineCount(const FocusedWindowContext& context) {
  return std::ranges::count_if(context.lineRects,
                               [](const auto& rect) { return rect.has_value(); });
}

}  // namespace FocusedWindowOCRService
