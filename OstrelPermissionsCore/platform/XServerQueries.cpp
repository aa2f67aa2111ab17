/*
 * Opens an xcb connection to the X display and answers questions about what that server offers.
 * The constructor is private and connect() returns nothing on failure, so the other methods take
 * an open connection for granted. A missing extension or reply counts as a plain no, never as an
 * error to the caller.
 */
#include "XServerQueries.h"

#include <xcb/xinput.h>
#include <xcb/xtest.h>

#include <cstdlib>

namespace PermissionsPlatform {

std::optional<XServerQueries> XServerQueries::connect() {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') return std::nullopt;
  int screenNumber = 0;
  ostrel::desktop::xcb::Connection connection =
      ostrel::desktop::xcb::connect(display, &screenNumber);
  if (!connection) return std::nullopt;
  return XServerQueries(std::move(connection), screenNumber);
}

bool XServerQueries::canReadRootPixels() const {
  xcb_screen_t* target = ostrel::desktop::xcb::screenOf(connection_.get(), screenNumber_);
  if (target == nullptr) return false;
  // The request itself is the test: a server that refuses to read the root window sends an error
  // instead of a reply, which leaves the pointer null.
  const auto reply = ostrel::desktop::xcb::reply(
      connection_.get(), xcb_get_image_reply,
      xcb_get_image(connection_.get(), XCB_IMAGE_FORMAT_Z_PIXMAP, target->root, 0, 0, 1, 1, ~0u));
  return reply != nullptr;
}

bool XServerQueries::offersXTest() const {
  // xcb caches this answer for the connection and owns the returned block, so it must not be
  // freed.
  const xcb_query_extension_reply_t* extension =
      xcb_get_extension_data(connection_.get(), &xcb_test_id);
  return extension != nullptr && extension->present;
}

bool XServerQueries::offersRawInputEvents() const {
  const xcb_query_extension_reply_t* extension =
      xcb_get_extension_data(connection_.get(), &xcb_input_id);
  if (extension == nullptr || !extension->present) return false;
  // An extension that is present may still be older than XInput 2, so the version is negotiated: a
  // server answering 2.0 passes, one answering 1.5 does not.
  const auto version =
      ostrel::desktop::xcb::reply(connection_.get(), xcb_input_xi_query_version_reply,
                                  xcb_input_xi_query_version(connection_.get(), 2, 2));
  return version != nullptr && version->major_version >= 2;
}

std::size_t XServerQueries::screenCount() const {
  const int count = xcb_setup_roots_length(xcb_get_setup(connection_.get()));
  return count > 0 ? static_cast<std::size_t>(count) : 0;
}

}  // namespace PermissionsPlatform
