/*
 * Opens an X11 connection, looks up its screen and the EWMH atoms, and answers questions about
 * atoms, visuals and scale from them. A session is filled step by step, and its destructor
 * releases just the parts that were reached, so open() can drop a half-built one at any return.
 * The scale comes from the text of the resource database, which xftDpi parses without a
 * connection.
 */
#include "XcbSession.h"

#include <charconv>
#include <cstring>
#include <string_view>

namespace ostrel::ocr::x11 {

std::unique_ptr<XcbSession> XcbSession::open() {
  std::unique_ptr<XcbSession> session(new XcbSession);
  // From here on the session owns the connection, and its destructor disconnects on the early
  // returns too.
  session->connection_ = ostrel::desktop::xcb::connect(nullptr, &session->screenNumber_).release();
  if (!session->connection_) return nullptr;
  session->screen_ = ostrel::desktop::xcb::screenOf(session->connection_, session->screenNumber_);
  if (!session->screen_) return nullptr;
  xcb_intern_atom_cookie_t* cookies = xcb_ewmh_init_atoms(session->connection_, &session->ewmh_);
  // Failing to get the atoms does not fail open(); callers learn of it through hasEwmhAtoms().
  session->hasEwmhAtoms_ =
      cookies && xcb_ewmh_init_atoms_replies(&session->ewmh_, cookies, nullptr);
  return session;
}

XcbSession::~XcbSession() {
  if (hasEwmhAtoms_) xcb_ewmh_connection_wipe(&ewmh_);
  if (connection_) xcb_disconnect(connection_);
}

xcb_atom_t XcbSession::atom(const char* name) {
  return ostrel::desktop::xcb::internAtom(connection_, name);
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

std::optional<double> xftDpi(const char* resources, std::size_t length) {
  std::string_view text(resources, length);
  constexpr std::string_view key = "Xft.dpi:";
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // The rest is advanced before the line is examined, so `continue` moves on; a last line
    // without a newline leaves it empty and ends the loop.
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (!line.starts_with(key)) continue;
    line.remove_prefix(key.size());
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    double dpi = 0;
    auto [rest, error] = std::from_chars(line.data(), line.data() + line.size(), dpi);
    // An unreadable, zero or negative value is skipped, and a later entry may still supply one.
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
  // 144 dpi gives 1.5.
  return dpi ? static_cast<float>(*dpi / 96.0) : 1.0f;
}

}  // namespace ostrel::ocr::x11
