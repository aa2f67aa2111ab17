#pragma once

#include <xcb/xcb.h>

#include <cstddef>
#include <optional>

#include "ostrel/xcb/Xcb.h"

namespace PermissionsPlatform {

// A connection to the display named by $DISPLAY, or none when it is unset or unreachable.
class XServerQueries {
 public:
  static std::optional<XServerQueries> connect();

  // A 1 x 1 GetImage of the first screen's root window succeeds.
  bool canReadRootPixels() const;
  // The XTEST extension is offered, so input to other clients can be driven.
  bool offersXTest() const;
  // XInputExtension 2 or later is offered, so raw key events can be listened to.
  bool offersRawInputEvents() const;
  // Screens the connection setup lists.
  std::size_t screenCount() const;

 private:
  XServerQueries(ostrel::desktop::xcb::Connection connection, int screenNumber)
      : connection_(std::move(connection)), screenNumber_(screenNumber) {}

  ostrel::desktop::xcb::Connection connection_;
  int screenNumber_ = 0;
};

}  // namespace PermissionsPlatform
