#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <list>
#include <mutex>
#include <stop_token>
#include <thread>

#include "ostrel/Executor.h"

namespace ostrel {

// Threads started for jobs that may block for long, each owned here while its job runs: the
// destructor asks every job to stop and waits until all have ended. A thread lets go of its
// handle only as its very last step, when it touches nothing of the owner's any more, so no
// job outlives its owner and no ended thread waits to be joined.
class OwnedThreads final : public Executor {
 public:
  using Task = std::move_only_function<void(std::stop_token)>;

  OwnedThreads() = default;
  ~OwnedThreads() override;
  OwnedThreads(const OwnedThreads&) = delete;
  OwnedThreads& operator=(const OwnedThreads&) = delete;

  // Starts `task` on a new thread; its token is requested by requestStop() and destruction.
  // Throws std::system_error when no thread can be started (the task is then dropped).
  void start(Task task);
  void execute(Job job) override;
  // Asks every running task to stop.
  void requestStop();
  // Tasks started and not yet finished.
  std::size_t runningCount() const;
  // Waits until no task runs.
  void waitUntilIdle();

 private:
  mutable std::mutex mutex_;
  std::condition_variable idle_;
  std::list<std::jthread> running_;
  std::stop_source stop_;
};

}  // namespace ostrel
