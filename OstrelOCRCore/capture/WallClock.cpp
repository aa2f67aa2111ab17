#include "WallClock.h"

#include <mutex>

namespace FocusedWindowOCRService {

namespace {
std::mutex clockMutex;
std::function<std::chrono::system_clock::time_point()>& replacement() {
  static std::function<std::chrono::system_clock::time_point()> clock;
  return clock;
}
}  // namespace

std::chrono::system_clock::time_point wallClockNow() {
  std::function<std::chrono::system_clock::time_point()> clock;
  {
    std::lock_guard lock(clockMutex);
    clock = replacement();
  }
  return clock ? clock() : std::chrono::system_clock::now();
}

void setWallClock(std::function<std::chrono::system_clock::time_point()> clock) {
  std::lock_guard lock(clockMutex);
  replacement() = std::move(clock);
}

}  // namespace FocusedWindowOCRService
