#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <mutex>

#include "MainAppPermissionBridge.h"

// Hands jobs from worker threads to the Qt main thread, as long as its receiver lives. Jobs
// that arrive after `close()` are dropped; a queued job dies with the receiver.
class MainThreadDelivery : public std::enable_shared_from_this<MainThreadDelivery> {
 public:
  static std::shared_ptr<MainThreadDelivery> create(QObject* receiver);
  explicit MainThreadDelivery(QObject* receiver) : receiver_(receiver) {}

  void post(std::function<void()> job);
  void close();
  MainAppPermissionBridge::Deliver deliverer();

 private:
  std::mutex mutex_;
  QObject* receiver_;
};
