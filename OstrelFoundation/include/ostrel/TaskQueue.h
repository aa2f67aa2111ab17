#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ostrel/Executor.h"

namespace ostrel {

// A fixed set of worker threads running submitted work in submission order
// (one thread: a serial queue). Destruction runs what is still queued, then joins.
// A task that throws is dropped; nothing escapes a worker thread.
class TaskQueue final : public Executor {
 public:
  // `niceness` above 0 lowers the workers' scheduling priority (and that of the threads they
  // start), so that short work elsewhere in the process is not kept waiting behind them.
  TaskQueue(std::string label, std::size_t threadCount, int niceness = 0);
  ~TaskQueue() override;
  TaskQueue(const TaskQueue&) = delete;
  TaskQueue& operator=(const TaskQueue&) = delete;

  void submit(Job task);
  void execute(Job job) override { submit(std::move(job)); }
  // Blocks until every task submitted before the call has finished.
  void drain();

 private:
  void run(std::stop_token stop);

  std::string label_;
  int niceness_ = 0;
  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::condition_variable idle_;
  std::deque<Job> tasks_;
  std::size_t running_ = 0;
  std::vector<std::jthread> threads_;
};

}  // namespace ostrel
