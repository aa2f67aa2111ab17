#include "WindowActivation.h"

#include <chrono>
#include <thread>
#include <vector>

#include "ostrel/xcb/Xcb.h"

namespace {

namespace xcb = ostrel::desktop::xcb;

std::vector<xcb_window_t> windowList(xcb_connection_t* connection, xcb_window_t root,
                                     xcb_atom_t clientList) {
  std::vector<xcb_window_t> windows;
  if (clientList != XCB_ATOM_NONE) {
    if (auto list = xcb::readProperty(connection, root, clientList, XCB_ATOM_WINDOW, 4096)) {
      const auto values = xcb::values32(*list);
      windows.assign(values.begin(), values.end());
    }
  }
  if (!windows.empty()) return windows;
  // No window manager list: the root's children are the top-level windows.
  if (auto tree = xcb::reply(connection, xcb_query_tree_reply, xcb_query_tree(connection, root))) {
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    windows.assign(children, children + xcb_query_tree_children_length(tree.get()));
  }
  return windows;
}

}  // namespace

bool activateWindowOfProcess(pid_t pid) {
  if (pid <= 0) return false;
  int screenNumber = 0;
  const xcb::Connection connection = xcb::connect(nullptr, &screenNumber);
  if (!connection) return false;
  const xcb_screen_t* screen = xcb::screenOf(connection.get(), screenNumber);
  if (!screen) return false;
  const xcb_window_t root = screen->root;

  const xcb_atom_t pidAtom = xcb::internAtom(connection.get(), "_NET_WM_PID");
  const xcb_atom_t activeAtom = xcb::internAtom(connection.get(), "_NET_ACTIVE_WINDOW");
  const xcb_atom_t clientList = xcb::internAtom(connection.get(), "_NET_CLIENT_LIST");
  if (pidAtom == XCB_ATOM_NONE || activeAtom == XCB_ATOM_NONE) return false;
  auto activeWindow = [&] {
    return xcb::first32(connection.get(), root, activeAtom, XCB_ATOM_WINDOW);
  };

  for (const xcb_window_t window : windowList(connection.get(), root, clientList)) {
    if (xcb::first32(connection.get(), window, pidAtom, XCB_ATOM_CARDINAL) !=
        static_cast<uint32_t>(pid)) {
      continue;
    }
    // A window manager may let a window that was just mapped keep the focus over our request;
    // ask again for a short while until the window is the active one.
    for (int attempt = 0; attempt < 10; ++attempt) {
      // Source 2: on the user's behalf, who started the helper again.
      xcb::sendClientMessage(
          connection.get(), root,
          XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY, window,
          activeAtom, {2, XCB_CURRENT_TIME, activeWindow().value_or(0)});
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      if (activeWindow() == window) break;
    }
    return true;
  }
  return false;
}
