#pragma once

#include <functional>

namespace ostrel {

// Somewhere to run a job later, on a thread the executor owns. A job that throws is dropped;
// nothing escapes a worker thread.
class Executor {
 public:
  using Job = std::move_only_function<void()>;
  virtual ~Executor() = default;
  // Throws std::system_error when the job cannot be taken (no thread could be started).
  virtual void execute(Job job) = 0;
};

}  // namespace ostrel
