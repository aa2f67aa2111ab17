#pragma once

#include <optional>

#include "ostrel/BootClock.h"

namespace FocusedWindowOCRService {

// An instant of the boot clock (it keeps counting while the machine sleeps); no deadline
// means "no limit".
using Deadline = ostrel::BootClock::time_point;

// Present and not later than now.
inline bool deadlineHasPassed(const std::optional<Deadline>& deadline) {
  return deadline.has_value() && ostrel::BootClock::now() >= *deadline;
}

}  // namespace FocusedWindowOCRService
