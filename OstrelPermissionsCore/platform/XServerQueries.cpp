#include "XServerQueries.h"

#include <xcb/xinput.h>
#include <xcb/xtest.h>

#include <cstdlib>

namespace PermissionsPlatform {

namespace {
template <class Reply>
using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

template <class Reply>
ReplyPtr<Reply> own(Reply* reply) {
  return ReplyPtr<Reply>(reply, &std::free);
}
}  // namespace

std::optional<XServerQueries> XServerQueries::connect() {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') return std::nullopt;
  int screenNumber = 0;
  xcb_connection_t* connection = xcb_connect(display, &screenNumber);
  if (xcb_connection_has_error(connection)) {
    xcb_disconnect(connection);  // xcb hands back an error object that still needs freeing
    return std::nullopt;
  }
  return XServerQueries(connection, screenNumber);
}

xcb_screen_t* XServerQueries::screen() const {
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_.get()));
  for (int index = 0; screens.rem > 0; ++index, xcb_screen_next(&screens)) {
    if (index == screenNumber_) return screens.data;
  }
  return nullptr;
}

bool XServerQueries::canReadRootPixels() const {
  xcb_screen_t* target = screen();
  if (target == nullptr) return false;
  xcb_generic_error_t* error = nullptr;
  const auto reply = own(xcb_get_image_reply(
      connection_.get(),
      xcb_get_image(connection_.get(), XCB_IMAGE_FORMAT_Z_PIXMAP, target->root, 0, 0, 1, 1, ~0u),
      &error));
  std::free(error);
  return reply != nullptr;
}

bool XServerQueries::offersXTest() const {
  const xcb_query_extension_reply_t* extension =
      xcb_get_extension_data(connection_.get(), &xcb_test_id);
  return extension != nullptr && extension->present;
}

bool XServerQueries::offersRawInputEvents() const {
  const xcb_query_extension_reply_t* extension =
      xcb_get_extension_data(connection_.get(), &xcb_input_id);
  if (extension == nullptr || !extension->present) return false;
  xcb_generic_error_t* error = nullptr;
  const auto version = own(xcb_input_xi_query_version_reply(
      connection_.get(), xcb_input_xi_query_version(connection_.get(), 2, 2), &error));
  std::free(error);
  return version != nullptr && version->major_version >= 2;
}

std::size_t XServerQueries::screenCount() const {
  const int count = xcb_setup_roots_length(xcb_get_setup(connection_.get()));
  return count > 0 ? static_cast<std::size_t>(count) : 0;
}

}  // namespace PermissionsPlatform
