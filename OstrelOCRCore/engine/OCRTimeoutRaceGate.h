#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <utility>

#include "CaughtError.h"
#include "OstrelOCRCore/OCRError.h"
#include "ostrel/Executor.h"
#include "ostrel/TimerService.h"

namespace FocusedWindowOCRService {

// max(timeoutMs, 0) in nanoseconds, saturating at 2^64 - 1.
std::uint64_t timeoutNanoseconds(std::int64_t timeoutMs);

// Where races run: the work on an executor, every time limit on one timer service.
struct RaceServices {
  ostrel::Executor* work = nullptr;
  ostrel::TimerService* timers = nullptr;
};
// The engine's own: work that may block for long gets a thread the engine owns (never a
// bounded pool, which such work could starve), limits go to the engine's timer service.
RaceServices engineRaceServices();

// One race between a work job, a timeout and the caller's cancellation: the first outcome
// taken under the lock is the only one delivered, and the losers are told to stop. Shared by
// everyone taking part; it lives until the last of them lets go.
template <class T>
class OCRTimeoutRaceGate : public std::enable_shared_from_this<OCRTimeoutRaceGate<T>> {
 public:
  using Outcome = std::expected<T, OCRErrorCode>;
  using Continuation = std::move_only_function<void(Outcome)>;
  // The work; it may watch the token, which is requested once the race is decided.
  using Operation = std::move_only_function<Outcome(std::stop_token)>;

  explicit OCRTimeoutRaceGate(RaceServices services = engineRaceServices()) : services_(services) {}

  // Resolves the race with the cancellation error when `callerStop` is requested (at once
  // when it already is). Call before start().
  void watchCaller(std::stop_token callerStop);
  // Stores the caller's completion, hands the work to the executor and sets the timer.
  void start(Continuation continuation, std::uint64_t timeoutNanoseconds, Operation operation);
  void install(std::stop_source workTask, ostrel::TimerService::Id timeoutTask);
  // Takes `outcome` if it is the first; later outcomes are dropped.
  void resolve(Outcome outcome);

  const RaceServices& services() const { return services_; }

 private:
  struct CallerHook {
    std::weak_ptr<OCRTimeoutRaceGate> gate;
    void operator()() const {
      // Nothing of the hook is touched after resolve: the gate may end, and the hook with it.
      if (auto open = gate.lock()) open->resolve(std::unexpected(cancellationError()));
    }
  };

  const RaceServices services_;
  std::mutex lock;
  bool didResolve = false;
  std::optional<Continuation> continuation;
  std::optional<std::stop_source> workTask;
  std::optional<ostrel::TimerService::Id> timeoutTask;
  // Registered once by watchCaller and kept until the gate ends; it holds the gate weakly.
  std::optional<std::stop_callback<CallerHook>> callerHook;
};

template <class T>
void OCRTimeoutRaceGate<T>::watchCaller(std::stop_token callerStop) {
  callerHook.emplace(std::move(callerStop), CallerHook{this->weak_from_this()});
}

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
  try {
    services_.work->execute(
        [self, work = std::move(operation), token = workStop.get_token()]() mutable {
          Outcome outcome = std::unexpected(cancellationError());
          // Work that waited in a queue past the end of its race is not started at all.
          if (!token.stop_requested()) {
            try {
              outcome = work(token);
            } catch (...) {
              outcome = std::unexpected(caughtError());
            }
          }
          self->resolve(std::move(outcome));
        });
  } catch (...) {
    resolve(std::unexpected(caughtError()));
    return;
  }
  ostrel::TimerService::Id timer = 0;
  try {
    timer = services_.timers->scheduleAfter(
        nanoseconds, [self] { self->resolve(std::unexpected(errorCode(OCRError::timedOut))); });
  } catch (...) {
    // Without a timer nothing bounds the wait: fail now and tell the work to stop.
    resolve(std::unexpected(caughtError()));
    workStop.request_stop();
    return;
  }
  install(std::move(workStop), timer);
}

template <class T>
void OCRTimeoutRaceGate<T>::install(std::stop_source workHandle,
                                    ostrel::TimerService::Id timeoutHandle) {
  {
    std::lock_guard guard(lock);
    if (!didResolve) {
      workTask = std::move(workHandle);
      timeoutTask = timeoutHandle;
      return;
    }
  }
  // Decided while the jobs were starting: stop them here so the timer does not linger.
  workHandle.request_stop();
  services_.timers->cancel(timeoutHandle);
}

template <class T>
void OCRTimeoutRaceGate<T>::resolve(Outcome outcome) {
  std::optional<Continuation> taken;
  std::optional<std::stop_source> work;
  std::optional<ostrel::TimerService::Id> timer;
  {
    std::lock_guard guard(lock);
    if (didResolve) return;
    didResolve = true;
    taken = std::exchange(continuation, std::nullopt);
    work = std::exchange(workTask, std::nullopt);
    timer = std::exchange(timeoutTask, std::nullopt);
  }
  // Outside the lock: a completion that runs the caller inline must not find it held. The
  // work's token reaches a running recognition pass, which then ends early.
  if (work) work->request_stop();
  if (timer) services_.timers->cancel(*timer);
  if (taken && *taken) (*taken)(std::move(outcome));
}

// Starts `operation` under a limit of `timeoutMs` milliseconds and hands `completion` exactly
// one outcome: the work's, OCRError::timedOut when the limit runs out, or
// cancellationError() when `callerStop` is requested (also when it already was). Returns at
// once; `completion` runs on whichever thread decides the race (possibly this one) and must
// not throw. Work that loses is asked to stop; its outcome is discarded.
template <class T>
void startWithTimeout(std::int64_t timeoutMs, typename OCRTimeoutRaceGate<T>::Operation operation,
                      typename OCRTimeoutRaceGate<T>::Continuation completion,
                      std::stop_token callerStop = {},
                      RaceServices services = engineRaceServices()) {
  auto gate = std::make_shared<OCRTimeoutRaceGate<T>>(services);
  gate->watchCaller(std::move(callerStop));
  gate->start(std::move(completion), timeoutNanoseconds(timeoutMs), std::move(operation));
}

// The same, blocking until the outcome is known.
template <class T>
std::expected<T, OCRErrorCode> runWithTimeout(std::int64_t timeoutMs,
                                              typename OCRTimeoutRaceGate<T>::Operation operation,
                                              std::stop_token callerStop = {},
                                              RaceServices services = engineRaceServices()) {
  using Outcome = typename OCRTimeoutRaceGate<T>::Outcome;
  std::promise<Outcome> completion;
  auto outcome = completion.get_future();
  startWithTimeout<T>(
      timeoutMs, std::move(operation),
      [done = std::move(completion)](Outcome value) mutable { done.set_value(std::move(value)); },
      std::move(callerStop), services);
  return outcome.get();
}

}  // namespace FocusedWindowOCRService
