#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <utility>

#include "CaughtError.h"
#include "OstrelOCRCore/OCRError.h"

namespace FocusedWindowOCRService {

// max(timeoutMs, 0) in nanoseconds, saturating at 2^64 - 1.
std::uint64_t timeoutNanoseconds(std::int64_t timeoutMs);

// Sleeps for `nanoseconds` of the boot clock unless `stop` is requested first. True when the
// whole time passed. Any length is safe: the wait never computes an instant past the clock.
bool cancellableSleep(std::uint64_t nanoseconds, std::stop_token stop);

// One race between a work job, a timeout job and the caller's cancellation: the first
// outcome taken under the lock is the only one delivered, and the losers are told to stop.
// Shared by everyone taking part; it lives until the last of them lets go.
template <class T>
class OCRTimeoutRaceGate : public std::enable_shared_from_this<OCRTimeoutRaceGate<T>> {
 public:
  using Outcome = std::expected<T, OCRErrorCode>;
  using Continuation = std::move_only_function<void(Outcome)>;
  // The work; it may watch the token, which is requested once the race is decided.
  using Operation = std::move_only_function<Outcome(std::stop_token)>;

  // Stores the caller's completion and starts the two jobs on their own threads (the work
  // may block for long, so it never occupies a shared pool).
  void start(Continuation continuation, std::uint64_t timeoutNanoseconds, Operation operation);
  void install(std::stop_source workTask, std::stop_source timeoutTask);
  // Takes `outcome` if it is the first; later outcomes are dropped.
  void resolve(Outcome outcome);

 private:
  std::mutex lock;
  bool didResolve = false;
  std::optional<Continuation> continuation;
  std::optional<std::stop_source> workTask;
  std::optional<std::stop_source> timeoutTask;
};

template <class T>
void OCRTimeoutRaceGate<T>::start(Continuation completion, std::uint64_t nanoseconds,
                                  Operation operation) {
  {
    std::unique_lock guard(lock);
    if (didResolve) {
      // Cancelled before the race began: answer now and start nothing.
      guard.unlock();
      completion(std::unexpected(cancellationError()));
      return;
    }
    continuation = std::move(completion);
  }

  auto self = this->shared_from_this();
  std::stop_source workStop;
  std::stop_source timerStop;
  try {
    std::thread([self, work = std::move(operation), token = workStop.get_token()]() mutable {
      Outcome outcome = std::unexpected(cancellationError());
      try {
        outcome = work(token);
      } catch (...) {
        outcome = std::unexpected(caughtError());
      }
      self->resolve(std::move(outcome));
    }).detach();
  } catch (...) {
    resolve(std::unexpected(caughtError()));
    return;
  }
  try {
    std::thread([self, nanoseconds, token = timerStop.get_token()] {
      if (cancellableSleep(nanoseconds, token)) {
        self->resolve(std::unexpected(errorCode(OCRError::timedOut)));
      }
    }).detach();
  } catch (...) {
    // Without a timer nothing bounds the wait: fail now and tell the work to stop.
    resolve(std::unexpected(caughtError()));
    workStop.request_stop();
    return;
  }
  install(std::move(workStop), std::move(timerStop));
}

template <class T>
void OCRTimeoutRaceGate<T>::install(std::stop_source workHandle, std::stop_source timeoutHandle) {
  {
    std::lock_guard guard(lock);
    if (!didResolve) {
      workTask = std::move(workHandle);
      timeoutTask = std::move(timeoutHandle);
      return;
    }
  }
  // Decided while the jobs were starting: stop them here so the timer does not linger.
  workHandle.request_stop();
  timeoutHandle.request_stop();
}

template <class T>
void OCRTimeoutRaceGate<T>::resolve(Outcome outcome) {
  std::optional<Continuation> taken;
  std::optional<std::stop_source> work;
  std::optional<std::stop_source> timer;
  {
    std::lock_guard guard(lock);
    if (didResolve) return;
    didResolve = true;
    taken = std::exchange(continuation, std::nullopt);
    work = std::exchange(workTask, std::nullopt);
    timer = std::exchange(timeoutTask, std::nullopt);
  }
  // Outside the lock: a completion that runs the caller inline must not find it held.
  if (work) work->request_stop();
  if (timer) timer->request_stop();
  if (taken && *taken) (*taken)(std::move(outcome));
}

// Runs `operation` under a limit of `timeoutMs` milliseconds and blocks until the first of:
// its outcome, OCRError::timedOut when the limit runs out, or cancellationError() when
// `callerStop` is requested (also when it already was). Work that loses keeps running on its
// own thread until it ends; its outcome is discarded.
template <class T>
std::expected<T, OCRErrorCode> runWithTimeout(std::int64_t timeoutMs,
                                              typename OCRTimeoutRaceGate<T>::Operation operation,
                                              std::stop_token callerStop = {}) {
  using Gate = OCRTimeoutRaceGate<T>;
  auto gate = std::make_shared<Gate>();
  std::promise<typename Gate::Outcome> completion;
  auto outcome = completion.get_future();
  {
    // Runs at once when the caller is already cancelled; removed before returning.
    std::stop_callback hook(callerStop,
                            [gate] { gate->resolve(std::unexpected(cancellationError())); });
    gate->start([done = std::move(completion)](
                    typename Gate::Outcome value) mutable { done.set_value(std::move(value)); },
                timeoutNanoseconds(timeoutMs), std::move(operation));
    outcome.wait();
  }
  return outcome.get();
}

}  // namespace FocusedWindowOCRService
