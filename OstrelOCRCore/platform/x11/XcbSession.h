#pragma once

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <cstdlib>
#include <memory>
#include <optional>

namespace ostrel::x11 {

struct FreeDeleter {
  void operator()(void* pointer) const { std::free(pointer); }
};
// An xcb reply or error, released with free().
template <class T>
using Reply = std::unique_ptr<T, FreeDeleter>;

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

// Reads a property of up to `longLength` 32-bit units; nothing on error or when absent.
Reply<xcb_get_property_reply_t> readProperty(xcb_connection_t* connection, xcb_window_t window,
                                             xcb_atom_t property, xcb_atom_t type,
                                             std::uint32_t longLength = 1024);

// The "Xft.dpi" entry of an X resource database text, if any.
std::optional<double> xftDpi(const char* resources, std::size_t length);

}  // namespace ostrel::x11
