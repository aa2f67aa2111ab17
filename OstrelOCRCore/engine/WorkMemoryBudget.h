#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

namespace FocusedWindowOCRService {

// The memory that recognition work in flight may hold at once (decoded pixels and prepared
// images of every request together). A request reserves its estimate before its work starts and
// gives it back when the work has ended; one that does not fit waits, in order of arrival,
// until enough is given back or it is withdrawn. A request larger than the whole budget is
// admitted alone.
class WorkMemoryBudget {
 public:
  using Ticket = std::uint64_t;

  // Bytes held for one request's work; given back when it goes. Move-only.
  class Reservation {
   public:
    Reservation() = default;
    Reservation(Reservation&& other) noexcept;
    Reservation& operator=(Reservation&& other) noexcept;
    Reservation(const Reservation&) = delete;
    Reservation& operator=(const Reservation&) = delete;
    ~Reservation();
    std::uint64_t bytes() const { return bytes_; }

   private:
    friend class WorkMemoryBudget;
    Reservation(WorkMemoryBudget* budget, std::uint64_t bytes) : budget_(budget), bytes_(bytes) {}
    WorkMemoryBudget* budget_ = nullptr;
    std::uint64_t bytes_ = 0;
  };
  // Runs once the bytes are granted; must not throw.
  using Admitted = std::move_only_function<void(Reservation)>;

  explicit WorkMemoryBudget(std::uint64_t capacityBytes);
  WorkMemoryBudget(const WorkMemoryBudget&) = delete;
  WorkMemoryBudget& operator=(const WorkMemoryBudget&) = delete;
  // Every reservation must have gone first.
  ~WorkMemoryBudget() = default;

  // Grants `bytes` at once (running `admitted` on this thread) when they fit and nobody waits
  // before them; otherwise queues the request and returns its ticket. A queued request is
  // admitted on the thread that gives the memory back.
  std::optional<Ticket> admit(std::uint64_t bytes, Admitted admitted);
  // Takes a queued request out of the queue; false when it has been admitted already.
  bool withdraw(Ticket ticket);

  void setCapacity(std::uint64_t capacityBytes);
  std::uint64_t capacity() const;
  std::uint64_t inUse() const;
  std::size_t waiting() const;

 private:
  struct Waiter {
    Ticket ticket;
    std::uint64_t bytes;
    Admitted admitted;
  };
  void giveBack(std::uint64_t bytes);
  bool fits(std::uint64_t bytes) const;
  // Takes the waiters at the head of the queue that now fit; runs them outside the lock.
  void admitWaiting(std::unique_lock<std::mutex>& lock);

  mutable std::mutex mutex_;
  std::uint64_t capacity_;
  std::uint64_t inUse_ = 0;
  std::size_t holders_ = 0;
  Ticket nextTicket_ = 1;
  std::deque<Waiter> waiting_;
};

// The budget of this process's encoded-image recognitions (1 GiB until the program that hosts
// the engine sets its own).
WorkMemoryBudget& workMemoryBudget();

}  // namespace FocusedWindowOCRService
