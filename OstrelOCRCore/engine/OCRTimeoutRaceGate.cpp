#include "OCRTimeoutRaceGate.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <limits>

#include "ostrel/BootClock.h"

namespace FocusedWindowOCRService {

std::uint64_t timeoutNanoseconds(std::int64_t timeoutMs) {
  constexpr std::uint64_t perMillisecond = 1'000'000;
  constexpr std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
  if (timeoutMs <= 0) return 0;
  const auto milliseconds = static_cast<std::uint64_t>(timeoutMs);
  if (milliseconds > most / perMillisecond) return most;
  return milliseconds * perMillisecond;
}

bool cancellableSleep(std::uint64_t nanoseconds, std::stop_token stop) {
  using std::chrono::duration_cast;
  // Waits in slices of at most a second and measures on the boot clock, so time spent
  // suspended counts and no slice end can overflow a clock.
  constexpr std::uint64_t sliceNanoseconds = 1'000'000'000;
  std::mutex mutex;
  std::condition_variable_any wake;
  std::unique_lock lock(mutex);
  const auto start = ostrel::BootClock::now();
  for (;;) {
    if (stop.stop_requested()) return false;
    const auto elapsedCount = std::max<std::int64_t>(0, (ostrel::BootClock::now() - start).count());
    const auto elapsed = static_cast<std::uint64_t>(elapsedCount);
    if (elapsed >= nanoseconds) return true;
    const std::uint64_t slice = std::min(nanoseconds - elapsed, sliceNanoseconds);
    wake.wait_for(lock, stop, std::chrono::nanoseconds(slice), [] { return false; });
  }
}

}  // namespace FocusedWindowOCRService
