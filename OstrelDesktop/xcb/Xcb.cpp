/*
 * Wraps a few basic X11 requests so that failure comes back as an empty result instead of an error
 * code. Requests that need an answer go through reply(), which blocks until the server responds
 * and frees any X error. The property readers stack: first32 fetches through readProperty, then
 * decodes with values32. sendClientMessage waits for no answer.
 */
#include "ostrel/xcb/Xcb.h"

#include <algorithm>

namespace ostrel::desktop::xcb {

Connection connect(const char* display, int* screenNumber) {
  Connection connection(xcb_connect(display, screenNumber));
  // A failed connect still hands back an object that must be released.
  if (connection && xcb_connection_has_error(connection.get())) connection.reset();
  return connection;
}

xcb_screen_t* screenOf(xcb_connection_t* connection, int screenNumber) {
  // Screens can only be walked in order; a negative or too large number runs off the end and gives
  // nullptr.
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
  for (int index = 0; screens.rem > 0; ++index, xcb_screen_next(&screens)) {
    if (index == screenNumber) return screens.data;
  }
  return nullptr;
}

xcb_atom_t internAtom(xcb_connection_t* connection, std::string_view name) {
  // The 0 (only_if_exists) makes the server create an unknown atom, so NONE here means the request
  // failed.
  auto answer =
      reply(connection, xcb_intern_atom_reply,
            xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.data()));
  return answer ? answer->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

Reply<xcb_get_property_reply_t> readProperty(xcb_connection_t* connection, xcb_window_t window,
                                             xcb_atom_t property, xcb_atom_t type,
                                             std::uint32_t longLength) {
  auto answer = reply(connection, xcb_get_property_reply,
                      xcb_get_property(connection, 0, window, property, type, 0, longLength));
  // An absent property still gets a successful reply, with type NONE. A property of another type
  // passes this test but carries no value, which first32 catches as an empty span.
  if (!answer || answer->type == XCB_ATOM_NONE) return nullptr;
  return answer;
}

std::span<const std::uint32_t> values32(const xcb_get_property_reply_t& property) {
  if (property.format != 32) return {};
  auto* mutableProperty = const_cast<xcb_get_property_reply_t*>(&property);
  const int bytes = xcb_get_property_value_length(mutableProperty);
  // The span points into the reply, so the reply must outlive it. The length is in bytes: 12 give
  // three items.
  return {static_cast<const std::uint32_t*>(xcb_get_property_value(mutableProperty)),
          static_cast<std::size_t>(std::max(bytes, 0)) / 4};
}

std::optional<std::uint32_t> first32(xcb_connection_t* connection, xcb_window_t window,
                                     xcb_atom_t property, xcb_atom_t type) {
  auto answer = readProperty(connection, window, property, type, 1);
  if (!answer) return std::nullopt;
  const auto values = values32(*answer);
  if (values.empty()) return std::nullopt;
  return values.front();
}

void sendClientMessage(xcb_connection_t* connection, xcb_window_t destination, std::uint32_t mask,
                       xcb_window_t window, xcb_atom_t type,
                       std::initializer_list<std::uint32_t> data) {
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = window;
  message.type = type;
  // The event has room for five items: extra ones are dropped, missing ones stay zero.
  std::copy_n(data.begin(), std::min<std::size_t>(data.size(), 5), message.data.data32);
  xcb_send_event(connection, 0, destination, mask, reinterpret_cast<const char*>(&message));
  // xcb buffers requests; without a flush the event could stay unsent.
  xcb_flush(connection);
}

}  // namespace ostrel::desktop::xcb
