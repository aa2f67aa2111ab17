#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ostrel {

// A fixed set of worker threads running submitted work in submission order
// (one thread: a serial queue). Destruction runs what is still queued, then joins.
// A task that throws is dropped; nothing escapes a worker thread.
class TaskQueue {
 public:
  TaskQueue(std::string label, std::size_t threadCount);
  ~TaskQueue();
  TaskQueue(const TaskQueue&) = delete;
  TaskQueue& operator=(const TaskQueue&) = delete;

  void submit(std::function<void()> task);
  // Blocks until every task submitted before the call has finished.
  void drain();

 private:
  void run(std::stop_token stop);

  std::string label_;
  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::condition_variable idle_;
  std::deque<std::function<void()>> tasks_;
  std::size_t running_ = 0;
  std::vector<std::jthread> threads_;
};

}  // namespace ostrel
