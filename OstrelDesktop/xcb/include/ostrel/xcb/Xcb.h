#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

// Ownership of xcb connections and replies, and the few requests every X11 client of ours
// makes. Replies and errors are malloc'd by xcb and released with free().
namespace ostrel::desktop::xcb {

struct FreeDeleter {
  void operator()(void* pointer) const { std::free(pointer); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeDeleter>;

struct Disconnect {
  void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};
using Connection = std::unique_ptr<xcb_connection_t, Disconnect>;

// Waits for the reply to `cookie` with the matching xcb_*_reply function; an X error is
// released and gives nothing.
template <class ReplyFunction, class Cookie>
auto reply(xcb_connection_t* connection, ReplyFunction replyFunction, Cookie cookie) {
  xcb_generic_error_t* error = nullptr;
  auto* raw = replyFunction(connection, cookie, &error);
  std::free(error);
  return Reply<std::remove_pointer_t<decltype(raw)>>(raw);
}

// A connection to `display` (nullptr: $DISPLAY) and the screen number it names; nothing when
// the display cannot be reached.
Connection connect(const char* display, int* screenNumber);
// The connection's screen `screenNumber`, or nullptr.
xcb_screen_t* screenOf(xcb_connection_t* connection, int screenNumber);
// The atom for `name`, XCB_ATOM_NONE when the server does not answer.
xcb_atom_t internAtom(xcb_connection_t* connection, std::string_view name);

// A property of up to `longLength` 32-bit units; nothing on error or when it is absent.
Reply<xcb_get_property_reply_t> readProperty(xcb_connection_t* connection, xcb_window_t window,
                                             xcb_atom_t property, xcb_atom_t type,
                                             std::uint32_t longLength = 1024);
// The 32-bit items of a property (format 32); empty for any other format.
std::span<const std::uint32_t> values32(const xcb_get_property_reply_t& property);
// The first 32-bit item of a property, such as _NET_WM_PID or _NET_ACTIVE_WINDOW.
std::optional<std::uint32_t> first32(xcb_connection_t* connection, xcb_window_t window,
                                     xcb_atom_t property, xcb_atom_t type);

// Sends a 32-bit client message about `window` of `type` to `destination` with `mask`.
void sendClientMessage(xcb_connection_t* connection, xcb_window_t destination, std::uint32_t mask,
                       xcb_window_t window, xcb_atom_t type,
                       std::initializer_list<std::uint32_t> data);

}  // namespace ostrel::desktop::xcb
