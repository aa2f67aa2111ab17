/*
 * Finds the windows of a screen and tells where they lie, who owns them and on which level they
 * sit. clientWindows starts from the window manager's stacking list, or from the root's tree where
 * that list is not to be had, and in both cases returns the top-most window first. Positions are
 * read in root pixels and divided by the caller's scale just before they are stored. The EWMH
 * requests need the session's atoms: layerOf does not check for them and relies on its caller.
 */
#include "X11Windows.h"

#include <xcb/xcb_icccm.h>

#include <algorithm>
#include <string>

#include "X11ClientProcess.h"

namespace ostrel::ocr::x11 {

namespace {

// Window levels, as the platform's window server orders them.
constexpr std::int64_t desktopLayer = -1000;
// X11WindowSystem::shareableWindows takes layers under -1 for the desktop, so a lower value would
// drop these windows from the list as well.
constexpr std::int64_t belowLayer = -1;
constexpr std::int64_t aboveLayer = 3;
constexpr std::int64_t dockLayer = 20;
constexpr std::int64_t notificationLayer = 23;
constexpr std::int64_t menuLayer = 101;
constexpr std::int64_t tooltipLayer = 102;

std::optional<std::string> wmClassName(XcbSession& session, xcb_window_t window) {
  xcb_icccm_get_wm_class_reply_t wmClass;
  auto cookie = xcb_icccm_get_wm_class(session.connection(), window);
  if (!xcb_icccm_get_wm_class_reply(session.connection(), cookie, &wmClass, nullptr))
    return std::nullopt;
  std::optional<std::string> name;
  // An empty class name counts as none. The text is copied here because the wipe below frees the
  // reply's strings.
  if (wmClass.class_name && *wmClass.class_name) name = wmClass.class_name;
  xcb_icccm_get_wm_class_reply_wipe(&wmClass);
  return name;
}

bool hasProperty(XcbSession& session, xcb_window_t window, xcb_atom_t property) {
  // An atom that could not be had is XCB_ATOM_NONE and is not looked up. Length 0 requests none of
  // the value, as only its presence matters.
  return property != XCB_ATOM_NONE &&
         readProperty(session.connection(), window, property, XCB_GET_PROPERTY_TYPE_ANY, 0);
}

std::vector<xcb_window_t> children(XcbSession& session, xcb_window_t window) {
  auto cookie = xcb_query_tree(session.connection(), window);
  Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(session.connection(), cookie, nullptr));
  if (!tree) return {};
  const xcb_window_t* first = xcb_query_tree_children(tree.get());
  // Copies the IDs, since the reply that holds them is freed on return.
  return {first, first + xcb_query_tree_children_length(tree.get())};
}

// Top-level windows without an EWMH window manager, top-most first: each root child, or the
// descendant carrying WM_STATE that a plain ICCCM window manager reparented into it.
std::vector<xcb_window_t> unmanagedClientList(XcbSession& session) {
  xcb_atom_t wmState = session.atom("WM_STATE");
  std::vector<xcb_window_t> stack = children(session, session.root());
  std::vector<xcb_window_t> clients;
  // The server lists children bottom to top, so the walk goes backwards.
  for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
    auto cookie = xcb_get_window_attributes(session.connection(), *it);
    Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(session.connection(), cookie, nullptr));
    // Override-redirect windows, such as menus and tooltips, bypass the window manager and are not
    // clients.
    if (!attributes || attributes->override_redirect ||
        attributes->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT)
      continue;
    if (hasProperty(session, *it, wmState)) {
      clients.push_back(*it);
      continue;
    }
    std::optional<xcb_window_t> client;
    // Looks one level down only. If several children carry the property the last one wins, which
    // is the top-most.
    for (xcb_window_t child : children(session, *it)) {
      if (hasProperty(session, child, wmState)) client = child;
    }
    // Without a marked child the root's child itself is listed, so windows also turn up when no
    // window manager runs.
    clients.push_back(client.value_or(*it));
  }
  return clients;
}

std::int64_t layerOf(XcbSession& session, xcb_window_t window) {
  auto& ewmh = session.ewmh();
  // The level of ordinary windows; it stays for types not named below and for windows that list no
  // type.
  std::int64_t layer = 0;
  xcb_ewmh_get_atoms_reply_t types;
  if (xcb_ewmh_get_wm_window_type_reply(&ewmh, xcb_ewmh_get_wm_window_type(&ewmh, window), &types,
                                        nullptr)) {
    // The first type the window lists is its preferred one.
    if (types.atoms_len > 0) {
      xcb_atom_t type = types.atoms[0];
      if (type == ewmh._NET_WM_WINDOW_TYPE_DESKTOP)
        layer = desktopLayer;
      else if (type == ewmh._NET_WM_WINDOW_TYPE_DOCK)
        layer = dockLayer;
      else if (type == ewmh._NET_WM_WINDOW_TYPE_NOTIFICATION)
        layer = notificationLayer;
      else if (type == ewmh._NET_WM_WINDOW_TYPE_TOOLTIP)
        layer = tooltipLayer;
      else if (type == ewmh._NET_WM_WINDOW_TYPE_POPUP_MENU ||
               type == ewmh._NET_WM_WINDOW_TYPE_DROPDOWN_MENU ||
               type == ewmh._NET_WM_WINDOW_TYPE_COMBO)
        layer = menuLayer;
    }
    // Outside the length check, so that the reply is also released when it lists nothing.
    xcb_ewmh_get_atoms_reply_wipe(&types);
  }
  return layer;
}

}  // namespace

std::optional<RunningApplication> activeApplication(XcbSession& session) {
  if (!session.hasEwmhAtoms()) return std::nullopt;
  auto& ewmh = session.ewmh();
  xcb_window_t active = XCB_WINDOW_NONE;
  if (!xcb_ewmh_get_active_window_reply(
          &ewmh, xcb_ewmh_get_active_window(&ewmh, session.screenNumber()), &active, nullptr) ||
      active == XCB_WINDOW_NONE)
    return std::nullopt;
  std::optional<std::int32_t> pid = windowProcessID(session, active);
  // Without a process there is no application to report, even if the window has a class.
  if (!pid) return std::nullopt;
  std::optional<std::string> className = wmClassName(session, active);
  return RunningApplication{*pid, className, className};
}

std::optional<WindowRect> rectInRoot(XcbSession& session, xcb_window_t window) {
  auto* connection = session.connection();
  auto geometryCookie = xcb_get_geometry(connection, window);
  // GetGeometry gives a position relative to the parent, which may be a frame; translating (0, 0)
  // gives it relative to the root. A client at (4, 28) in a borderless frame at (100, 50) comes
  // out at (104, 78). The size does not include the window's border.
  auto originCookie = xcb_translate_coordinates(connection, window, session.root(), 0, 0);
  Reply<xcb_get_geometry_reply_t> geometry(
      xcb_get_geometry_reply(connection, geometryCookie, nullptr));
  Reply<xcb_translate_coordinates_reply_t> origin(
      xcb_translate_coordinates_reply(connection, originCookie, nullptr));
  if (!geometry || !origin) return std::nullopt;
  return WindowRect{static_cast<double>(origin->dst_x), static_cast<double>(origin->dst_y),
                    static_cast<double>(geometry->width), static_cast<double>(geometry->height)};
}

std::vector<ShareableWindow> clientWindows(XcbSession& session, double scale) {
  auto& ewmh = session.ewmh();
  std::vector<xcb_window_t> clients;
  xcb_ewmh_get_windows_reply_t stacking;
  if (session.hasEwmhAtoms() &&
      xcb_ewmh_get_client_list_stacking_reply(
          &ewmh, xcb_ewmh_get_client_list_stacking(&ewmh, session.screenNumber()), &stacking,
          nullptr)) {
    // The property lists bottom to top.
    clients.assign(stacking.windows, stacking.windows + stacking.windows_len);
    // Bottom to top [A, B, C] becomes [C, B, A], the order unmanagedClientList also gives.
    std::reverse(clients.begin(), clients.end());
    xcb_ewmh_get_windows_reply_wipe(&stacking);
  } else {
    clients = unmanagedClientList(session);
  }

  std::vector<ShareableWindow> windows;
  for (xcb_window_t client : clients) {
    auto cookie = xcb_get_window_attributes(session.connection(), client);
    Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(session.connection(), cookie, nullptr));
    std::optional<WindowRect> rect = rectInRoot(session, client);
    if (!attributes || !rect) continue;  // destroyed while we looked

    bool hidden = false;
    std::int64_t layer = session.hasEwmhAtoms() ? layerOf(session, client) : 0;
    xcb_ewmh_get_atoms_reply_t states;
    if (session.hasEwmhAtoms() &&
        xcb_ewmh_get_wm_state_reply(&ewmh, xcb_ewmh_get_wm_state(&ewmh, client), &states,
                                    nullptr)) {
      for (std::uint32_t i = 0; i < states.atoms_len; ++i) {
        if (states.atoms[i] == ewmh._NET_WM_STATE_HIDDEN) hidden = true;
        // The state counts only while the level is still 0: a dock marked as above stays at 20. If
        // a window carries both states, the one listed first wins.
        if (states.atoms[i] == ewmh._NET_WM_STATE_ABOVE && layer == 0) layer = aboveLayer;
        if (states.atoms[i] == ewmh._NET_WM_STATE_BELOW && layer == 0) layer = belowLayer;
      }
      xcb_ewmh_get_atoms_reply_wipe(&states);
    }
    // May be empty; the window is listed even without a known owner.
    std::optional<std::int32_t> owner = windowProcessID(session, client);

    ShareableWindow window;
    window.windowID = client;
    // A window can stay mapped while its manager marks it hidden, so being viewable is not enough.
    window.isOnScreen = attributes->map_state == XCB_MAP_STATE_VIEWABLE && !hidden;
    window.isMinimized = hidden;
    window.owningProcessID = owner;
    // The scale must not be zero. At 2, a window at x = 300 and 1600 pixels wide is stored as 150
    // and 800.
    window.frame = {rect->x / scale, rect->y / scale, rect->width / scale, rect->height / scale};
    window.windowLayer = layer;
    windows.push_back(window);
  }
  return windows;
}

}  // namespace ostrel::ocr::x11
