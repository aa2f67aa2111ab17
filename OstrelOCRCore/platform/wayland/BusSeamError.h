#pragma once

#include "SessionBus.h"
#include "WaylandSeamTypes.h"

namespace ostrel::ocr::wayland {

// A session-bus failure in the window-system seam's terms: no bus or no such service is
// displayUnavailable, a refusal permissionDenied, a spent budget its timeout or cancellation.
OCRErrorCode seamError(ostrel::desktop::bus::Failure failure);

inline ostrel::desktop::bus::Budget busBudget(const WindowSystemBudget& budget) {
  return {budget.deadline, budget.stop};
}

}  // namespace ostrel::ocr::wayland
