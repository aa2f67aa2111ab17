#include "XcbSession.h"

#include <charconv>
#include <cstring>
#include <string_view>

namespace ostrel::x11 {

std::unique_ptr<XcbSession> XcbSession::open() {
  std::unique_ptr<XcbSession> session(new XcbSession);
  session->connection_ = xcb_connect(nullptr, &session->screenNumber_);
  if (xcb_connection_has_error(session->connection_)) return nullptr;
  auto screens = xcb_setup_roots_iterator(xcb_get_setup(session->connection_));
  for (int i = 0; i < session->screenNumber_ && screens.rem; ++i) xcb_screen_next(&screens);
  if (!screens.rem) return nullptr;
  session->screen_ = screens.data;
  xcb_intern_atom_cookie_t* cookies = xcb_ewmh_init_atoms(session->connection_, &session->ewmh_);
  session->hasEwmhAtoms_ =
      cookies && xcb_ewmh_init_atoms_replies(&session->ewmh_, cookies, nullptr);
  return session;
}

XcbSession::~XcbSession() {
  if (hasEwmhAtoms_) xcb_ewmh_connection_wipe(&ewmh_);
  if (connection_) xcb_disconnect(connection_);
}

xcb_atom_t XcbSession::atom(const char* name) {
  auto cookie = xcb_intern_atom(connection_, 0, std::strlen(name), name);
  Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection_, cookie, nullptr));
  return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

const xcb_visualtype_t* XcbSession::visual(xcb_visualid_t id) const {
  for (auto depths = xcb_screen_allowed_depths_iterator(screen_); depths.rem;
       xcb_depth_next(&depths)) {
    for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem;
         xcb_visualtype_next(&visuals)) {
      if (visuals.data->visual_id == id) return visuals.data;
    }
  }
  return nullptr;
}

Reply<xcb_get_property_reply_t> readProperty(xcb_connection_t* connection, xcb_window_t window,
                                             xcb_atom_t property, xcb_atom_t type,
                                             std::uint32_t longLength) {
  auto cookie = xcb_get_property(connection, 0, window, property, type, 0, longLength);
  Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection, cookie, nullptr));
  if (!reply || reply->type == XCB_ATOM_NONE) return nullptr;
  return reply;
}

std::optional<double> xftDpi(const char* resources, std::size_t length) {
  std::string_view text(resources, length);
  constexpr std::string_view key = "Xft.dpi:";
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (!line.starts_with(key)) continue;
    line.remove_prefix(key.size());
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    double dpi = 0;
    auto [rest, error] = std::from_chars(line.data(), line.data() + line.size(), dpi);
    if (error == std::errc() && dpi > 0) return dpi;
  }
  return std::nullopt;
}

float XcbSession::pointPixelScale() {
  // The resource database lives on the first screen's root, whatever screen we are on.
  auto firstRoot = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
  auto reply =
      readProperty(connection_, firstRoot, XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING, 1 << 16);
  if (!reply) return 1;
  auto dpi = xftDpi(static_cast<const char*>(xcb_get_property_value(reply.get())),
                    static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
  return dpi ? static_cast<float>(*dpi / 96.0) : 1.0f;
}

}  // namespace ostrel::x11
