/*
 * Moves jobs onto the receiver's thread through Qt's event queue. The mutex covers both the
 * receiver check and the queuing, so once close() returns no post() is still using the receiver.
 */
#include "MainThreadDelivery.h"

#include <QMetaObject>

std::shared_ptr<MainThreadDelivery> MainThreadDelivery::create(QObject* receiver) {
  return std::make_shared<MainThreadDelivery>(receiver);
}

void MainThreadDelivery::post(std::function<void()> job) {
  std::lock_guard lock(mutex_);
  if (!receiver_) return;
  QMetaObject::invokeMethod(
      receiver_,
      [job = std::move(job)] {
        // Exceptions must not escape into Qt's event loop.
        try {
          job();
        } catch (...) {
        }
      },
      Qt::QueuedConnection);
}

void MainThreadDelivery::close() {
  std::lock_guard lock(mutex_);
  receiver_ = nullptr;
}

MainAppPermissionBridge::Deliver MainThreadDelivery::deliverer() {
  // Workers keep the delivery alive; after `close()` it only drops what they hand in.
  return [self = shared_from_this()](std::function<void()> job) { self->post(std::move(job)); };
}
