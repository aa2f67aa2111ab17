#pragma once

#include <cstdint>
#include <functional>
#include <stop_token>

#include "Deadline.h"
#include "OstrelOCRCore/OCRError.h"
#include "WorkMemoryBudget.h"
#include "ostrel/TimerService.h"

namespace FocusedWindowOCRService {

// Asks `budget` for `bytes` on behalf of one request. Exactly one of the two continuations
// runs, on whichever thread decides: `admitted` with the reservation once the bytes are
// granted, or `refused` with OCRError::timedOut when `deadline` comes first, or with
// cancellationError() when `stop` is requested first. A refused request leaves the queue at
// once, so it holds nothing while others wait. Neither continuation may throw.
void admitWithin(WorkMemoryBudget& budget, std::uint64_t bytes, Deadline deadline,
                 std::stop_token stop, ostrel::TimerService& timers,
                 std::move_only_function<void(WorkMemoryBudget::Reservation)> admitted,
                 std::move_only_function<void(OCRErrorCode)> refused);

}  // namespace FocusedWindowOCRService
