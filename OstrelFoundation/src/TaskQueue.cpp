#include "ostrel/TaskQueue.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

namespace ostrel {

TaskQueue::TaskQueue(std::string label, std::size_t threadCount, int niceness)
    : label_(std::move(label)), niceness_(niceness) {
  if (threadCount == 0) threadCount = 1;
  threads_.reserve(threadCount);
  for (std::size_t i = 0; i < threadCount; ++i) {
    threads_.emplace_back([this](std::stop_token stop) { run(stop); });
  }
}

TaskQueue::~TaskQueue() {
  for (auto& thread : threads_) thread.request_stop();
  wake_.notify_all();
  threads_.clear();  // joins; workers finish the queue before leaving
}

void TaskQueue::submit(Job task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void TaskQueue::drain() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return tasks_.empty() && running_ == 0; });
}

void TaskQueue::run(std::stop_token stop) {
  // Thread names are limited to 15 bytes; the tail of the label is the telling part.
  std::string name = label_.size() > 15 ? label_.substr(label_.size() - 15) : label_;
  pthread_setname_np(pthread_self(), name.c_str());
  // On Linux the nice value belongs to the thread; a failure only leaves it as it was.
  if (niceness_ > 0) ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), niceness_);
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, stop, [this] { return !tasks_.empty(); });
    if (tasks_.empty()) return;  // stop requested and nothing left
    Job task = std::move(tasks_.front());
    tasks_.pop_front();
    ++running_;
    lock.unlock();
    try {
      task();
    } catch (...) {
    }
    task = nullptr;
    lock.lock();
    --running_;
    if (tasks_.empty() && running_ == 0) idle_.notify_all();
  }
}

}  // namespace ostrel
