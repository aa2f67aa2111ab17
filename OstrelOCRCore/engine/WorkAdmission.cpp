/*
 * Turns a wait for memory into a single outcome: granted, timed out or cancelled. The request goes
 * to the budget first, and only if it is queued are the deadline timer and the stop hook set up.
 * These three may act on different threads, so decided_ under mutex_ lets the first one win and
 * makes the later ones return without effect.
 */
#include "WorkAdmission.h"

#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace FocusedWindowOCRService {

namespace {

// One request's wait: the first of admission, deadline and stop decides, under the lock.
class AdmissionWait : public std::enable_shared_from_this<AdmissionWait> {
 public:
  AdmissionWait(WorkMemoryBudget& budget, ostrel::TimerService& timers,
                std::move_only_function<void(WorkMemoryBudget::Reservation)> admitted,
                std::move_only_function<void(OCRErrorCode)> refused)
      : budget_(budget),
        timers_(timers),
        admitted_(std::move(admitted)),
        refused_(std::move(refused)) {}

  void start(std::uint64_t bytes, Deadline deadline, std::stop_token stop) {
    // The timer and stop hook get weak references: the hook is a member, so a strong one would
    // keep this object alive through itself. The queued continuation holds the strong reference.
    std::weak_ptr<AdmissionWait> weak = weak_from_this();
    const auto ticket = budget_.admit(
        bytes, [self = shared_from_this()](WorkMemoryBudget::Reservation reservation) mutable {
          self->grant(std::move(reservation));
        });
    if (!ticket) return;  // granted at once
    {
      std::lock_guard lock(mutex_);
      if (decided_) return;  // granted meanwhile
      // Stored before the timer and the hook exist, since refuse needs the ticket to withdraw the
      // request.
      ticket_ = ticket;
    }
    // Queued: the deadline and the caller's stop may end the wait.
    const auto timer = timers_.schedule(deadline, [weak] {
      if (auto self = weak.lock()) self->refuse(errorCode(OCRError::timedOut));
    });
    bool keepTimer = false;
    {
      std::lock_guard lock(mutex_);
      keepTimer = !decided_;
      if (keepTimer) timer_ = timer;
    }
    // The wait was decided before timer_ was set, so grant or refuse could not cancel this timer.
    if (!keepTimer) timers_.cancel(timer);
    // If stop was already requested, the callback runs right here, inside the constructor, so
    // mutex_ must not be held.
    callerHook_.emplace(std::move(stop), [weak] {
      if (auto self = weak.lock()) self->refuse(cancellationError());
    });
  }

 private:
  void grant(WorkMemoryBudget::Reservation reservation) {
    std::optional<ostrel::TimerService::Id> timer;
    {
      std::lock_guard lock(mutex_);
      if (decided_) return;  // refused meanwhile: the reservation goes back as it ends here
      decided_ = true;
      timer = std::exchange(timer_, std::nullopt);
    }
    if (timer) timers_.cancel(*timer);
    // Called without mutex_, so the continuation may take its time or use the budget again.
    admitted_(std::move(reservation));
  }

  void refuse(OCRErrorCode error) {
    std::optional<WorkMemoryBudget::Ticket> ticket;
    std::optional<ostrel::TimerService::Id> timer;
    {
      std::lock_guard lock(mutex_);
      if (decided_) return;
      decided_ = true;
      ticket = std::exchange(ticket_, std::nullopt);
      timer = std::exchange(timer_, std::nullopt);
    }
    // A request admitted while this ran finds the wait decided and gives its bytes back.
    if (ticket) budget_.withdraw(*ticket);
    if (timer) timers_.cancel(*timer);
    refused_(std::move(error));
  }

  WorkMemoryBudget& budget_;
  ostrel::TimerService& timers_;
  std::move_only_function<void(WorkMemoryBudget::Reservation)> admitted_;
  std::move_only_function<void(OCRErrorCode)> refused_;
  std::mutex mutex_;
  bool decided_ = false;
  std::optional<WorkMemoryBudget::Ticket> ticket_;
  std::optional<ostrel::TimerService::Id> timer_;
  // Declared last and so destroyed first: its destructor waits for a callback running on another
  // thread while the other members still exist.
  std::optional<std::stop_callback<std::function<void()>>> callerHook_;
};

}  // namespace

void admitWithin(WorkMemoryBudget& budget, std::uint64_t bytes, Deadline deadline,
                 std::stop_token stop, ostrel::TimerService& timers,
                 std::move_only_function<void(WorkMemoryBudget::Reservation)> admitted,
                 std::move_only_function<void(OCRErrorCode)> refused) {
  // Must be owned by a shared_ptr for shared_from_this to work; this reference also keeps the wait
  // alive until start returns.
  auto wait =
      std::make_shared<AdmissionWait>(budget, timers, std::move(admitted), std::move(refused));
  wait->start(bytes, deadline, std::move(stop));
}

}  // namespace FocusedWindowOCRService
