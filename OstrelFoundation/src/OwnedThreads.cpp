#include "ostrel/OwnedThreads.h"

namespace ostrel {

OwnedThreads::~OwnedThreads() {
  requestStop();
  waitUntilIdle();
}

void OwnedThreads::start(Task task) {
  std::unique_lock lock(mutex_);
  auto slot = running_.emplace(running_.end());
  // The thread cannot run its bookkeeping before `slot` holds it: it takes the lock first.
  auto body = [this, slot, token = stop_.get_token(), task = std::move(task)]() mutable {
    try {
      task(token);
    } catch (...) {
    }
    task = nullptr;
    // The last step: once the lock is released this thread touches nothing of the owner's
    // and only returns, so it lets go of its handle instead of waiting to be joined. The
    // owner, who waits for running_ to empty under this lock, cannot be gone before.
    std::lock_guard done(mutex_);
    slot->detach();
    running_.erase(slot);
    if (running_.empty()) idle_.notify_all();
  };
  try {
    *slot = std::jthread(std::move(body));
  } catch (...) {
    running_.erase(slot);
    throw;
  }
}

void OwnedThreads::execute(Job job) {
  start([job = std::move(job)](std::stop_token) mutable { job(); });
}

void OwnedThreads::requestStop() {
  stop_.request_stop();
}

std::size_t OwnedThreads::runningCount() const {
  std::lock_guard lock(mutex_);
  return running_.size();
}

void OwnedThreads::waitUntilIdle() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return running_.empty(); });
}

}  // namespace ostrel
