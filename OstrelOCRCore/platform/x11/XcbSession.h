#pragma once

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <memory>
#include <optional>

#include "ostrel/xcb/Xcb.h"

namespace ostrel::ocr::x11 {

using ostrel::desktop::xcb::readProperty;
using ostrel::desktop::xcb::Reply;

// One connection to the display named by DISPLAY, its screen and the EWMH atoms. Every
// window-system call opens its own, so calls never share events or a broken connection.
class XcbSession {
 public:
  // Nothing when the display cannot be reached.
  static std::unique_ptr<XcbSession> open();
  ~XcbSession();
  XcbSession(const XcbSession&) = delete;
  XcbSession& operator=(const XcbSession&) = delete;

  xcb_connection_t* connection() const { return connection_; }
  xcb_screen_t* screen() const { return screen_; }
  xcb_window_t root() const { return screen_->root; }
  int screenNumber() const { return screenNumber_; }
  xcb_ewmh_connection_t& ewmh() { return ewmh_; }
  bool hasEwmhAtoms() const { return hasEwmhAtoms_; }

  // Pixels per point from Xft.dpi in the root's RESOURCE_MANAGER (96 dpi is 1); 1 without it.
  float pointPixelScale();
  xcb_atom_t atom(const char* name);
  const xcb_visualtype_t* visual(xcb_visualid_t id) const;

 private:
  XcbSession() = default;
  xcb_connection_t* connection_ = nullptr;
  xcb_screen_t* screen_ = nullptr;
  int screenNumber_ = 0;
  xcb_ewmh_connection_t ewmh_{};
  bool hasEwmhAtoms_ = false;
};

// The "Xft.dpi" entry of an X resource database text, if any.
std::optional<double> xftDpi(const char* resources, std::size_t length);

}  // namespace ostrel::ocr::x11
