/*
 * Turns a race's limit from milliseconds into the nanoseconds its timer takes, and points races at
 * the work threads and timer service inside the process-wide visionExecutor().
 */
#include "OCRTimeoutRaceGate.h"

#include <limits>

#include "OCRVisionExecutor.h"

namespace FocusedWindowOCRService {

std::uint64_t timeoutNanoseconds(std::int64_t timeoutMs) {
  constexpr std::uint64_t perMillisecond = 1'000'000;
  constexpr std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
  if (timeoutMs <= 0) return 0;
  const auto milliseconds = static_cast<std::uint64_t>(timeoutMs);
  // Tested by division, because the product itself could wrap round to a short limit.
  if (milliseconds > most / perMillisecond) return most;
  return milliseconds * perMillisecond;
}

RaceServices engineRaceServices() {
  OCRVisionExecutor& executor = visionExecutor();
  return {&executor.raceWork, &executor.timers};
}

}  // namespace FocusedWindowOCRService
