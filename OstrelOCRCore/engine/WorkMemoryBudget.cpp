/*
 * Counts the bytes and holders of admitted work and queues requests that do not fit. admit either
 * books the bytes at once or stores a waiter; a dropped reservation, a withdrawn head or a new
 * capacity then moves the queue on through admitWaiting. The counters and the queue are guarded by
 * mutex_, while continuations run with it released.
 */
#include "WorkMemoryBudget.h"

#include <utility>
#include <vector>

#include "OstrelOCRCore/FocusedWindowOCRService.h"

namespace FocusedWindowOCRService {

// The source is left without a budget, so its destructor gives nothing back and the bytes are
// returned once.
WorkMemoryBudget::Reservation::Reservation(Reservation&& other) noexcept
    : budget_(std::exchange(other.budget_, nullptr)), bytes_(std::exchange(other.bytes_, 0)) {}

WorkMemoryBudget::Reservation& WorkMemoryBudget::Reservation::operator=(
    Reservation&& other) noexcept {
  if (this != &other) {
    // Takes over the bytes held so far and returns them when it goes out of scope, after the new
    // ones are in place.
    Reservation old(std::move(*this));
    budget_ = std::exchange(other.budget_, nullptr);
    bytes_ = std::exchange(other.bytes_, 0);
  }
  return *this;
}

WorkMemoryBudget::Reservation::~Reservation() {
  if (budget_) budget_->giveBack(bytes_);
}

WorkMemoryBudget::WorkMemoryBudget(std::uint64_t capacityBytes) : capacity_(capacityBytes) {}

bool WorkMemoryBudget::fits(std::uint64_t bytes) const {
  // Alone, anything fits: a request larger than the budget still runs, by itself.
  return holders_ == 0 || (inUse_ <= capacity_ && bytes <= capacity_ - inUse_);
}

std::optional<WorkMemoryBudget::Ticket> WorkMemoryBudget::admit(std::uint64_t bytes,
                                                                Admitted admitted) {
  std::unique_lock lock(mutex_);
  // A newcomer queues behind others even if it would fit, so a stream of small requests cannot
  // overtake a large one.
  if (waiting_.empty() && fits(bytes)) {
    inUse_ += bytes;
    ++holders_;
    lock.unlock();
    admitted(Reservation(this, bytes));
    return std::nullopt;
  }
  const Ticket ticket = nextTicket_++;
  waiting_.push_back({ticket, bytes, std::move(admitted)});
  return ticket;
}

bool WorkMemoryBudget::withdraw(Ticket ticket) {
  Admitted dropped;  // destroyed after the lock is let go: it may own anything
  std::unique_lock lock(mutex_);
  for (auto it = waiting_.begin(); it != waiting_.end(); ++it) {
    if (it->ticket != ticket) continue;
    dropped = std::move(it->admitted);
    const bool wasHead = it == waiting_.begin();
    waiting_.erase(it);
    // The head may have been what held the others back.
    if (wasHead) admitWaiting(lock);
    return true;
  }
  return false;
}

void WorkMemoryBudget::giveBack(std::uint64_t bytes) {
  std::unique_lock lock(mutex_);
  inUse_ -= bytes;
  --holders_;
  admitWaiting(lock);
}

// Called with the lock held and returns with it held, but lets it go in between, so the queue may
// have changed and iterators are no longer valid. Bytes are booked before the lock is released,
// which keeps other threads from claiming them.
void WorkMemoryBudget::admitWaiting(std::unique_lock<std::mutex>& lock) {
  std::vector<std::pair<Admitted, std::uint64_t>> ready;
  while (!waiting_.empty() && fits(waiting_.front().bytes)) {
    Waiter& head = waiting_.front();
    inUse_ += head.bytes;
    ++holders_;
    ready.emplace_back(std::move(head.admitted), head.bytes);
    waiting_.pop_front();
  }
  if (ready.empty()) return;
  lock.unlock();
  for (auto& [admitted, bytes] : ready) admitted(Reservation(this, bytes));
  lock.lock();
}

void WorkMemoryBudget::setCapacity(std::uint64_t capacityBytes) {
  std::unique_lock lock(mutex_);
  // Lowering the capacity takes nothing back: inUse_ may stay above it, and waiters hold until
  // enough is returned or no holder is left.
  capacity_ = capacityBytes;
  admitWaiting(lock);
}

std::uint64_t WorkMemoryBudget::capacity() const {
  std::lock_guard lock(mutex_);
  return capacity_;
}

std::uint64_t WorkMemoryBudget::inUse() const {
  std::lock_guard lock(mutex_);
  return inUse_;
}

std::size_t WorkMemoryBudget::waiting() const {
  std::lock_guard lock(mutex_);
  return waiting_.size();
}

WorkMemoryBudget& workMemoryBudget() {
  // Leaked on purpose: reservations held by work still running at exit give back into it.
  static WorkMemoryBudget* const budget = new WorkMemoryBudget(std::uint64_t{1} << 30);
  return *budget;
}

void setWorkMemoryBudget(std::uint64_t bytes) {
  workMemoryBudget().setCapacity(bytes);
}

}  // namespace FocusedWindowOCRService
