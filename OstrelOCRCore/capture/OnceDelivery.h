#pragma once

#include <functional>
#include <utility>

namespace FocusedWindowOCRService {

// A pipeline's one-shot completion, shared by the steps that may end the call: the first
// delivery goes through, later ones are dropped, and when the last holder lets go without
// delivering (a main-thread executor that dropped its job) `fallback` is delivered, so the
// caller always hears back. `deliver` must not throw.
template <class T>
class OnceDelivery {
 public:
  OnceDelivery(std::move_only_function<void(T)> deliver, T fallback)
      : deliver_(std::move(deliver)), fallback_(std::move(fallback)) {}
  ~OnceDelivery() {
    if (deliver_) deliver_(std::move(fallback_));
  }
  OnceDelivery(const OnceDelivery&) = delete;
  OnceDelivery& operator=(const OnceDelivery&) = delete;

  void operator()(T value) {
    auto deliver = std::exchange(deliver_, nullptr);
    if (deliver) deliver(std::move(value));
  }

 private:
  std::move_only_function<void(T)> deliver_;
  T fallback_;
};

}  // namespace FocusedWindowOCRService
