/*
 * Acts as a separate X client that finds a process's window, measures it and sends it input or
 * window manager requests. The constructor stores the connection, root window and screen size that
 * the other methods use; if it fails, the connection stays null. Window lookups then return
 * nothing, but brightness(), close(), activate(), pressKey() and click() use the connection
 * unchecked, so connected() must be true before they are called.
 */
#include "XDisplayProbe.h"

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include "ostrel/xcb/Xcb.h"

namespace ostrel::testing {

using ostrel::desktop::xcb::Reply;

XDisplayProbe::XDisplayProbe() {
  int screenNumber = 0;
  ostrel::desktop::xcb::Connection connection =
      ostrel::desktop::xcb::connect(nullptr, &screenNumber);
  const xcb_screen_t* screen =
      connection ? ostrel::desktop::xcb::screenOf(connection.get(), screenNumber) : nullptr;
  if (!screen) return;
  // Takes ownership from the wrapper, so the destructor has to disconnect. On the early return
  // above, the wrapper still owns the connection.
  connection_ = connection.release();
  root_ = screen->root;
  screenWidth_ = screen->width_in_pixels;
  screenHeight_ = screen->height_in_pixels;
}

XDisplayProbe::~XDisplayProbe() {
  if (connection_) xcb_disconnect(connection_);
}

int XDisplayProbe::screenWidth() const {
  return screenWidth_;
}
int XDisplayProbe::screenHeight() const {
  return screenHeight_;
}

std::uint32_t XDisplayProbe::atom(const char* name) {
  return ostrel::desktop::xcb::internAtom(connection_, name);
}

std::optional<XDisplayProbe::Window> XDisplayProbe::windowOf(pid_t pid) {
  if (!connection_) return std::nullopt;
  // The window manager publishes this list on the root window, so nothing is found without one
  // that does. The length 1024 counts 32-bit units, which limits the search to 1024 windows.
  Reply<xcb_get_property_reply_t> list(xcb_get_property_reply(
      connection_,
      xcb_get_property(connection_, 0, root_, atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 0, 1024),
      nullptr));
  // A property that does not exist comes back with format 0.
  if (!list || list->format != 32) return std::nullopt;
  const auto* windows = static_cast<const xcb_window_t*>(xcb_get_property_value(list.get()));
  // The length is in bytes and an id takes four: 12 bytes make 3 windows.
  const int count = xcb_get_property_value_length(list.get()) / 4;
  const auto pidAtom = atom("_NET_WM_PID");
  for (int i = 0; i < count; ++i) {
    Reply<xcb_get_property_reply_t> owner(xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, windows[i], pidAtom, XCB_ATOM_CARDINAL, 0, 1),
        nullptr));
    // Windows without a pid property return no data; skipping them keeps the copy below within the
    // reply.
    if (!owner || xcb_get_property_value_length(owner.get()) < 4) continue;
    std::uint32_t ownerPid = 0;
    std::memcpy(&ownerPid, xcb_get_property_value(owner.get()), 4);
    if (ownerPid != static_cast<std::uint32_t>(pid)) continue;

    Reply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
        connection_, xcb_get_window_attributes(connection_, windows[i]), nullptr));
    // Viewable means that the window and all its ancestors are mapped. The search goes on, as
    // another window of the same process may qualify.
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) continue;
    Window window;
    window.id = windows[i];
    Reply<xcb_get_property_reply_t> name(
        xcb_get_property_reply(connection_,
                               xcb_get_property(connection_, 0, windows[i], atom("_NET_WM_NAME"),
                                                atom("UTF8_STRING"), 0, 256),
                               nullptr));
    // The property is not null-terminated, so its length is passed along. If this or a later
    // request fails, the fields keep their defaults and the window is still returned.
    if (name) {
      window.title.assign(static_cast<const char*>(xcb_get_property_value(name.get())),
                          xcb_get_property_value_length(name.get()));
    }
    Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, windows[i]), nullptr));
    if (geometry) {
      window.width = geometry->width;
      window.height = geometry->height;
    }
    // Geometry gives a position relative to the parent, which may be a window manager's frame.
    // Translating the window's corner (0, 0) to the root gives screen coordinates, the kind
    // click() expects.
    Reply<xcb_translate_coordinates_reply_t> position(xcb_translate_coordinates_reply(
        connection_, xcb_translate_coordinates(connection_, windows[i], root_, 0, 0), nullptr));
    if (position) {
      window.x = position->dst_x;
      window.y = position->dst_y;
    }
    return window;
  }
  return std::nullopt;
}

std::optional<XDisplayProbe::Window> XDisplayProbe::waitForWindowOf(
    pid_t pid, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // The deadline is tested first, so a zero timeout returns nothing without looking.
  while (std::chrono::steady_clock::now() < deadline) {
    if (auto window = windowOf(pid)) return window;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return std::nullopt;
}

std::optional<std::uint32_t> XDisplayProbe::activeWindow() {
  if (!connection_) return std::nullopt;
  Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
      connection_,
      xcb_get_property(connection_, 0, root_, atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 0, 1),
      nullptr));
  // Nullopt means that the property could not be read; a window manager may also store 0 when no
  // window is active, and that is returned as 0.
  if (!reply || xcb_get_property_value_length(reply.get()) < 4) return std::nullopt;
  std::uint32_t window = 0;
  std::memcpy(&window, xcb_get_property_value(reply.get()), 4);
  return window;
}

std::optional<double> XDisplayProbe::brightness(std::uint32_t window) {
  Reply<xcb_get_geometry_reply_t> geometry(
      xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr));
  // The sum below assumes four bytes per pixel, which shallower windows do not have.
  if (!geometry || geometry->depth < 24) return std::nullopt;
  Reply<xcb_get_image_reply_t> image(
      xcb_get_image_reply(connection_,
                          xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0,
                                        geometry->width, geometry->height, ~0u),
                          nullptr));
  // The server refuses the image when, for instance, the window is not viewable or lies partly off
  // the screen.
  if (!image) return std::nullopt;
  const auto* pixels = xcb_get_image_data(image.get());
  const int length = xcb_get_image_data_length(image.get());
  if (length < 4) return std::nullopt;
  double sum = 0;
  // Adds three colour bytes per pixel and skips the fourth; their order does not affect the mean.
  // One white and one black pixel sum to 765, and 765 / (255 * 3 * 2) gives 0.5.
  for (int i = 0; i + 3 < length; i += 4) sum += pixels[i] + pixels[i + 1] + pixels[i + 2];
  return sum / (255.0 * 3 * (length / 4));
}

void XDisplayProbe::close(std::uint32_t window) {
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = window;
  message.type = atom("WM_PROTOCOLS");
  message.data.data32[0] = atom("WM_DELETE_WINDOW");
  message.data.data32[1] = XCB_CURRENT_TIME;
  // With an empty event mask the message goes to the client that created the window, which decides
  // itself how to close.
  xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT,
                 reinterpret_cast<const char*>(&message));
  // No reply is awaited, so without a flush the message could stay in the client's buffer.
  xcb_flush(connection_);
}

void XDisplayProbe::activate(std::uint32_t window) {
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = window;
  message.type = atom("_NET_ACTIVE_WINDOW");
  // Source 2 marks a direct user action; window managers may refuse focus requests that come from
  // ordinary applications.
  message.data.data32[0] = 2;
  message.data.data32[1] = XCB_CURRENT_TIME;
  // Sent to the root window with these masks because that is where the window manager listens.
  xcb_send_event(connection_, 0, root_,
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&message));
  xcb_flush(connection_);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // Waits until the window manager reports the change, since a key sent earlier would reach the
  // previously focused window. After five seconds it returns without an error, so a caller that
  // must be sure checks activeWindow().
  while (activeWindow() != window && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

void XDisplayProbe::pressKey(std::uint32_t keysym) {
  const xcb_setup_t* setup = xcb_get_setup(connection_);
  const auto first = setup->min_keycode;
  // Both ends count: keycodes 8 to 255 make 248.
  const int count = setup->max_keycode - first + 1;
  Reply<xcb_get_keyboard_mapping_reply_t> mapping(xcb_get_keyboard_mapping_reply(
      connection_, xcb_get_keyboard_mapping(connection_, first, static_cast<uint8_t>(count)),
      nullptr));
  if (!mapping) return;
  const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(mapping.get());
  const int perCode = mapping->keysyms_per_keycode;
  for (int code = 0; code < count; ++code) {
    // Only the first, unshifted column is compared, so a symbol that needs Shift is not found and
    // no key is sent.
    if (keysyms[code * perCode] != keysym) continue;
    const auto keycode = static_cast<uint8_t>(first + code);
    xcb_test_fake_input(connection_, XCB_KEY_PRESS, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(connection_, XCB_KEY_RELEASE, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_flush(connection_);
    return;
  }
}

void XDisplayProbe::click(int rootX, int rootY) {
  // The pointer moves first because button events happen where it stands. Detail 0 makes the
  // coordinates absolute.
  xcb_test_fake_input(connection_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root_,
                      static_cast<int16_t>(rootX), static_cast<int16_t>(rootY), 0);
  xcb_test_fake_input(connection_, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
  xcb_test_fake_input(connection_, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
  xcb_flush(connection_);
}

}  // namespace ostrel::testing
