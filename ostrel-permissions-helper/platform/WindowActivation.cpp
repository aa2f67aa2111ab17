#include "WindowActivation.h"

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

namespace {

struct FreeDeleter {
  void operator()(void* pointer) const { std::free(pointer); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeDeleter>;

struct ConnectionDeleter {
  void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};

xcb_atom_t internAtom(xcb_connection_t* connection, std::string_view name) {
  Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(name.size()), name.data()),
      nullptr));
  return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

std::vector<xcb_window_t> windowList(xcb_connection_t* connection, xcb_window_t root,
                                     xcb_atom_t clientList) {
  std::vector<xcb_window_t> windows;
  if (clientList != XCB_ATOM_NONE) {
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, root, clientList, XCB_ATOM_WINDOW, 0, 4096),
        nullptr));
    if (reply && reply->format == 32) {
      const auto* values = static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
      windows.assign(values, values + xcb_get_property_value_length(reply.get()) / 4);
    }
  }
  if (!windows.empty()) return windows;
  // No window manager list: the root's children are the top-level windows.
  Reply<xcb_query_tree_reply_t> tree(
      xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr));
  if (tree) {
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    windows.assign(children, children + xcb_query_tree_children_length(tree.get()));
  }
  return windows;
}

std::optional<uint32_t> windowPid(xcb_connection_t* connection, xcb_window_t window,
                                  xcb_atom_t pidAtom) {
  Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
      connection, xcb_get_property(connection, 0, window, pidAtom, XCB_ATOM_CARDINAL, 0, 1),
      nullptr));
  if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4) {
    return std::nullopt;
  }
  uint32_t value = 0;
  std::memcpy(&value, xcb_get_property_value(reply.get()), sizeof value);
  return value;
}

std::optional<xcb_window_t> activeWindow(xcb_connection_t* connection, xcb_window_t root,
                                         xcb_atom_t activeAtom) {
  Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
      connection, xcb_get_property(connection, 0, root, activeAtom, XCB_ATOM_WINDOW, 0, 1),
      nullptr));
  if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4) {
    return std::nullopt;
  }
  xcb_window_t window = 0;
  std::memcpy(&window, xcb_get_property_value(reply.get()), sizeof window);
  return window;
}

}  // namespace

bool activateWindowOfProcess(pid_t pid) {
  if (pid <= 0) return false;
  int screenNumber = 0;
  std::unique_ptr<xcb_connection_t, ConnectionDeleter> connection(
      xcb_connect(nullptr, &screenNumber));
  if (!connection || xcb_connection_has_error(connection.get())) return false;
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection.get()));
  for (int i = 0; i < screenNumber && screens.rem; ++i) xcb_screen_next(&screens);
  if (!screens.rem) return false;
  const xcb_window_t root = screens.data->root;

  const xcb_atom_t pidAtom = internAtom(connection.get(), "_NET_WM_PID");
  const xcb_atom_t activeAtom = internAtom(connection.get(), "_NET_ACTIVE_WINDOW");
  const xcb_atom_t clientList = internAtom(connection.get(), "_NET_CLIENT_LIST");
  if (pidAtom == XCB_ATOM_NONE || activeAtom == XCB_ATOM_NONE) return false;

  for (const xcb_window_t window : windowList(connection.get(), root, clientList)) {
    if (windowPid(connection.get(), window, pidAtom) != static_cast<uint32_t>(pid)) continue;
    // A window manager may let a window that was just mapped keep the focus over our request;
    // ask again for a short while until the window is the active one.
    for (int attempt = 0; attempt < 10; ++attempt) {
      xcb_client_message_event_t message{};
      message.response_type = XCB_CLIENT_MESSAGE;
      message.format = 32;
      message.window = window;
      message.type = activeAtom;
      message.data.data32[0] = 2;  // on the user's behalf: they started the helper again
      message.data.data32[1] = XCB_CURRENT_TIME;
      message.data.data32[2] = activeWindow(connection.get(), root, activeAtom).value_or(0);
      xcb_send_event(connection.get(), 0, root,
                     XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                     reinterpret_cast<const char*>(&message));
      xcb_flush(connection.get());
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      if (activeWindow(connection.get(), root, activeAtom) == window) break;
    }
    return true;
  }
  return false;
}
