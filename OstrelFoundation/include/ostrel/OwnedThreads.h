#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <list>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

#include "ostrel/Executor.h"

namespace ostrel {

// Threads started for jobs that may block for long, each owned here until it is joined: a
// finished thread is joined by the next start (or by waitUntilIdle), every other one by the
// destructor, which first asks them all to stop. None is ever detached, so no job outlives
// its owner.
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
  // Waits until no task runs, and joins every thread.
  void waitUntilIdle();

 private:
  void joinFinished();

  mutable std::mutex mutex_;
  std::condition_variable idle_;
  std::list<std::jthread> running_;
  std::vector<std::jthread> finished_;
  std::stop_source stop_;
};

}  // namespace ostrel
