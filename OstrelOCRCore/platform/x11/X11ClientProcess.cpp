/*
 * Finds the process ID behind an X window, first from the property the client set itself, then
 * from the X server's own record of the client. Both sources pass the same range check, so a
 * result is a positive 32-bit number.
 */
#include "X11ClientProcess.h"

#include <xcb/res.h>

#include <climits>

namespace ostrel::ocr::x11 {

namespace {

std::optional<std::int32_t> validProcessID(std::uint32_t pid) {
  // Zero names no client process, and a value above INT32_MAX would turn negative in the cast:
  // 4294967295 would become -1.
  if (pid == 0 || pid > static_cast<std::uint32_t>(INT32_MAX)) return std::nullopt;
  return static_cast<std::int32_t>(pid);
}

std::optional<std::int32_t> serverKnownProcessID(XcbSession& session, xcb_window_t window) {
  xcb_connection_t* connection = session.connection();
  const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_res_id);
  if (!extension || !extension->present) return std::nullopt;
  // The client-ID request arrived with version 1.2.
  Reply<xcb_res_query_version_reply_t> version(
      xcb_res_query_version_reply(connection, xcb_res_query_version(connection, 1, 2), nullptr));
  if (!version || (version->server_major == 1 && version->server_minor < 2)) return std::nullopt;
  // The window's ID stands for its client, as X-Resource accepts a resource ID to name the client
  // that owns it.
  xcb_res_client_id_spec_t spec{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
  Reply<xcb_res_query_client_ids_reply_t> ids(xcb_res_query_client_ids_reply(
      connection, xcb_res_query_client_ids(connection, 1, &spec), nullptr));
  if (!ids) return std::nullopt;
  for (auto it = xcb_res_query_client_ids_ids_iterator(ids.get()); it.rem;
       xcb_res_client_id_value_next(&it)) {
    // The length counts bytes; a process ID is one 32-bit value, hence 4.
    if (!(it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) || it.data->length != 4)
      continue;
    return validProcessID(*xcb_res_client_id_value_value(it.data));
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::int32_t> windowProcessID(XcbSession& session, xcb_window_t window) {
  if (session.hasEwmhAtoms()) {
    auto& ewmh = session.ewmh();
    std::uint32_t pid = 0;
    if (xcb_ewmh_get_wm_pid_reply(&ewmh, xcb_ewmh_get_wm_pid(&ewmh, window), &pid, nullptr)) {
      // A property with an unusable number is treated like a missing one, and the server is asked
      // instead.
      if (auto valid = validProcessID(pid)) return valid;
    }
  }
  return serverKnownProcessID(session, window);
}

}  // namespace ostrel::ocr::x11
