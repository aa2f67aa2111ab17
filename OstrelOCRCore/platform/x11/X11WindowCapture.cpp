/*
 * Reads one window's pixels from the X server and returns them as a bitmap of the requested size.
 * captureWindow chooses the way: under a compositing manager it reads the frame's existing pixmap,
 * without one it redirects the window for a moment, and if neither yields pixels it reads the
 * window straight from the screen. The raw data travels in Pixels together with the visual that
 * describes it, which the conversion at the end needs. A redirected window that may have been
 * covered gets time to repaint first; during that wait the connection's event queue is drained.
 */
#include "X11WindowCapture.h"

#include <poll.h>
#include <xcb/composite.h>
#include <xcb/damage.h>

#include <cerrno>
#include <chrono>
#include <span>
#include <vector>

#include "Drawing.h"
#include "X11Windows.h"
#include "ZPixmapConversion.h"

namespace ostrel::ocr::x11 {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A covered window gets Expose events when it is redirected; its client needs a moment to
// repaint. We wait until its damage has been quiet for a while, but never longer than this.
constexpr auto repaintBound = 150ms;
// Each damage event starts this span anew. Damage at 10 and 30 ms ends the wait at 55 ms; damage
// at 140 ms would end it at 165 ms, so the bound of 150 ms applies.
constexpr auto repaintQuiet = 25ms;

bool compositeAvailable(xcb_connection_t* connection) {
  // The extension record belongs to the connection's cache, so it is not wrapped in Reply and must
  // not be freed.
  const xcb_query_extension_reply_t* extension =
      xcb_get_extension_data(connection, &xcb_composite_id);
  if (!extension || !extension->present) return false;
  auto cookie = xcb_composite_query_version(connection, 0, 4);
  Reply<xcb_composite_query_version_reply_t> version(
      xcb_composite_query_version_reply(connection, cookie, nullptr));
  // NameWindowPixmap arrived in 0.2.
  return version && (version->major_version > 0 || version->minor_version >= 2);
}

// Gives the extension's first event code, which the server assigns at run time; damage events can
// be told from others only by adding XCB_DAMAGE_NOTIFY to it. Without a value the caller skips the
// wait for a repaint.
std::optional<std::uint8_t> damageFirstEvent(xcb_connection_t* connection) {
  const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_damage_id);
  if (!extension || !extension->present) return std::nullopt;
  auto cookie = xcb_damage_query_version(connection, 1, 1);
  Reply<xcb_damage_query_version_reply_t> version(
      xcb_damage_query_version_reply(connection, cookie, nullptr));
  if (!version) return std::nullopt;
  return extension->first_event;
}

bool compositingManagerRuns(XcbSession& session) {
  // A compositing manager owns a selection named after its screen, such as _NET_WM_CM_S0 for
  // screen 0. The name is looked up by hand when the EWMH atoms are not loaded.
  xcb_atom_t selection =
      session.hasEwmhAtoms()
          ? session.ewmh()._NET_WM_CM_Sn[session.screenNumber()]
          : session.atom(("_NET_WM_CM_S" + std::to_string(session.screenNumber())).c_str());
  auto cookie = xcb_get_selection_owner(session.connection(), selection);
  Reply<xcb_get_selection_owner_reply_t> owner(
      xcb_get_selection_owner_reply(session.connection(), cookie, nullptr));
  // A failed query counts as no manager, which leads to redirecting the window ourselves.
  return owner && owner->owner != XCB_WINDOW_NONE;
}

// The root's child that holds `window` (the window manager's frame, or the window itself).
std::optional<xcb_window_t> topLevelOf(XcbSession& session, xcb_window_t window) {
  // Each step up costs a round trip to the server, so the climb has a limit; a deeper tree counts
  // as not found.
  for (int depth = 0; depth < 64; ++depth) {
    auto cookie = xcb_query_tree(session.connection(), window);
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(session.connection(), cookie, nullptr));
    if (!tree) return std::nullopt;
    // The root has no parent, so the second test ends the climb if it starts at the root itself.
    if (tree->parent == session.root() || tree->parent == XCB_WINDOW_NONE) return window;
    window = tree->parent;
  }
  return std::nullopt;
}

bool intersects(const WindowRect& a, const WindowRect& b) {
  // The comparisons are strict: a rectangle that ends at x = 100 and one that starts there only
  // touch and do not overlap.
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// Whether every pixel of the window is on the screen and under no other top-level window, so
// its redirected pixmap is complete without a repaint.
bool fullyVisible(XcbSession& session, xcb_window_t window, const WindowRect& rect) {
  const xcb_screen_t* screen = session.screen();
  if (rect.x < 0 || rect.y < 0 || rect.x + rect.width > screen->width_in_pixels ||
      rect.y + rect.height > screen->height_in_pixels)
    return false;
  // The root's list of children holds the frame, not a client inside it, so the stacking position
  // has to be looked up by the top-level window.
  std::optional<xcb_window_t> top = topLevelOf(session, window);
  if (!top) return false;
  auto cookie = xcb_query_tree(session.connection(), session.root());
  Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(session.connection(), cookie, nullptr));
  if (!tree) return false;
  std::span<const xcb_window_t> stack(xcb_query_tree_children(tree.get()),
                                      xcb_query_tree_children_length(tree.get()));
  bool above = false;  // children are listed bottom to top
  for (xcb_window_t sibling : stack) {
    if (sibling == *top) {
      above = true;
      continue;
    }
    if (!above) continue;
    auto attributesCookie = xcb_get_window_attributes(session.connection(), sibling);
    Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(session.connection(), attributesCookie, nullptr));
    // Windows that are unmapped or input-only hide no pixels, and one without attributes has most
    // likely been destroyed since the list was read.
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE ||
        attributes->_class == XCB_WINDOW_CLASS_INPUT_ONLY)
      continue;
    std::optional<WindowRect> siblingRect = rectInRoot(session, sibling);
    // One overlap is enough: how much is covered does not matter, as any covered pixel needs a
    // repaint.
    if (siblingRect && intersects(*siblingRect, rect)) return false;
  }
  return true;
}

// Waits until the window's damage has been quiet for repaintQuiet, within repaintBound.
void awaitRepaint(xcb_connection_t* connection, std::uint8_t damageNotify) {
  const auto giveUp = Clock::now() + repaintBound;
  // Stays empty until the first damage arrives. A client that repaints nothing therefore costs the
  // full bound, since silence alone does not tell whether it is done or has yet to start.
  std::optional<Clock::time_point> quietAt;
  pollfd wait{xcb_get_file_descriptor(connection), POLLIN, 0};
  for (;;) {
    // The queue is emptied before sleeping, because events xcb has already read from the socket
    // would not wake poll. Events of other kinds are dropped here.
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
      // The mask strips the top bit, which marks events sent by another client.
      if ((event->response_type & 0x7f) == damageNotify) quietAt = Clock::now() + repaintQuiet;
      std::free(event);
    }
    const auto now = Clock::now();
    if (now >= giveUp || (quietAt && now >= *quietAt)) return;
    const auto until = quietAt ? std::min(*quietAt, giveUp) : giveUp;
    // Rounded up: with 0.4 ms left, rounding down would make poll return at once and the loop spin
    // until the time is over.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
    // A signal only interrupts the sleep; the loop then works out the remaining time anew.
    if (::poll(&wait, 1, static_cast<int>(left)) < 0 && errno != EINTR) return;
    // A broken connection would keep the descriptor ready and bring no more events.
    if (xcb_connection_has_error(connection)) return;
  }
}

// Raw image data with what is needed to read it. The size is the requested one, as a GetImage
// reply carries none, and the visual is kept apart because the reply for a pixmap names no visual.
// The bytes live as long as `reply`.
struct Pixels {
  Reply<xcb_get_image_reply_t> reply;
  int width = 0;
  int height = 0;
  xcb_visualid_t visual = XCB_NONE;  // of the window the pixels belong to
};

WindowSystemResult<Pixels> getImage(xcb_connection_t* connection, xcb_drawable_t drawable,
                                    xcb_visualid_t visual, int x, int y, int width, int height) {
  auto cookie =
      xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, x, y, width, height, ~0u);
  xcb_generic_error_t* error = nullptr;
  Reply<xcb_get_image_reply_t> reply(xcb_get_image_reply(connection, cookie, &error));
  // Takes ownership so that an error xcb allocated is released on both returns.
  Reply<xcb_generic_error_t> ownedError(error);
  if (!reply) return std::unexpected(errorCode(WindowCaptureError::captureFailed));
  return Pixels{std::move(reply), width, height, visual};
}

// The window's own pixmap through Composite. Automatic redirection keeps the screen as it was.
WindowSystemResult<Pixels> redirectedPixels(XcbSession& session, xcb_window_t window,
                                            xcb_visualid_t visual,
                                            const xcb_get_geometry_reply_t& geometry,
                                            bool waitForRepaint) {
  xcb_connection_t* connection = session.connection();
  std::optional<std::uint8_t> damageEvents =
      waitForRepaint ? damageFirstEvent(connection) : std::nullopt;
  xcb_damage_damage_t damage = XCB_NONE;
  // The damage object has to exist before the redirection, or the first repaint could pass
  // unnoticed. Raw rectangles report all damage as it comes, without the client having to clear it
  // between events.
  if (damageEvents) {
    damage = xcb_generate_id(connection);
    xcb_damage_create(connection, damage, window, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
  }
  Reply<xcb_generic_error_t> redirectError(xcb_request_check(
      connection,
      xcb_composite_redirect_window_checked(connection, window, XCB_COMPOSITE_REDIRECT_AUTOMATIC)));
  // A refused redirection is not the end: the window may be redirected by someone else, and naming
  // its pixmap can still work. The flag also keeps us from undoing a redirection we did not make.
  const bool redirected = !redirectError;
  if (redirected && damageEvents) awaitRepaint(connection, *damageEvents + XCB_DAMAGE_NOTIFY);

  // Named after the wait, since a window that is resized gets a new pixmap and an earlier name
  // would keep pointing to the old one.
  xcb_pixmap_t pixmap = xcb_generate_id(connection);
  Reply<xcb_generic_error_t> nameError(xcb_request_check(
      connection, xcb_composite_name_window_pixmap_checked(connection, window, pixmap)));
  // Begins as a failure, which stands if the pixmap cannot be named; there is no early return, so
  // the cleanup below runs either way.
  WindowSystemResult<Pixels> pixels = std::unexpected(errorCode(WindowCaptureError::captureFailed));
  if (!nameError) {
    // The pixmap includes the border.
    pixels = getImage(connection, pixmap, visual, geometry.border_width, geometry.border_width,
                      geometry.width, geometry.height);
    xcb_free_pixmap(connection, pixmap);
  }
  if (damage != XCB_NONE) xcb_damage_destroy(connection, damage);
  if (redirected)
    xcb_composite_unredirect_window(connection, window, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
  // These last requests have no reply to wait for; without the flush they could sit in xcb's
  // buffer and leave the window redirected.
  xcb_flush(connection);
  return pixels;
}

// With a compositing manager the frames are redirected already: read the window's area out of
// its frame's pixmap, as it is now.
WindowSystemResult<Pixels> compositedPixels(XcbSession& session, xcb_window_t window,
                                            xcb_visualid_t visual,
                                            const xcb_get_geometry_reply_t& geometry) {
  xcb_connection_t* connection = session.connection();
  std::optional<xcb_window_t> top = topLevelOf(session, window);
  if (!top) return std::unexpected(errorCode(WindowCaptureError::windowUnavailable));
  // Without a frame the window itself is what the manager has redirected, so its pixmap is already
  // kept up to date and needs no wait.
  if (*top == window) return redirectedPixels(session, window, visual, geometry, false);
  // All three requests go out before the first reply is read, which costs one round trip instead
  // of three.
  auto offsetCookie = xcb_translate_coordinates(connection, window, *top, 0, 0);
  auto topCookie = xcb_get_geometry(connection, *top);
  auto topAttributesCookie = xcb_get_window_attributes(connection, *top);
  Reply<xcb_translate_coordinates_reply_t> offset(
      xcb_translate_coordinates_reply(connection, offsetCookie, nullptr));
  Reply<xcb_get_geometry_reply_t> topGeometry(
      xcb_get_geometry_reply(connection, topCookie, nullptr));
  Reply<xcb_get_window_attributes_reply_t> topAttributes(
      xcb_get_window_attributes_reply(connection, topAttributesCookie, nullptr));
  if (!offset || !topGeometry || !topAttributes)
    return std::unexpected(errorCode(WindowCaptureError::windowUnavailable));
  xcb_pixmap_t pixmap = xcb_generate_id(connection);
  Reply<xcb_generic_error_t> nameError(xcb_request_check(
      connection, xcb_composite_name_window_pixmap_checked(connection, *top, pixmap)));
  // The frame may not be redirected after all; the window is then redirected on its own, with the
  // wait because it may be covered.
  if (nameError) return redirectedPixels(session, window, visual, geometry, true);
  // The offset counts from inside the frame's border, but the pixmap starts outside it. With a
  // border of 1 and an offset of (4, 28), reading starts at (5, 29). The visual is the frame's, as
  // the pixmap has the frame's format even if the client's differs.
  auto pixels =
      getImage(connection, pixmap, topAttributes->visual, topGeometry->border_width + offset->dst_x,
               topGeometry->border_width + offset->dst_y, geometry.width, geometry.height);
  // Frees our name for the pixmap; the redirection is the manager's and stays.
  xcb_free_pixmap(connection, pixmap);
  xcb_flush(connection);
  return pixels;
}

}  // namespace

WindowSystemResult<std::optional<Bitmap>> captureWindow(XcbSession& session, xcb_window_t window,
                                                        std::int64_t pixelWidth,
                                                        std::int64_t pixelHeight) {
  xcb_connection_t* connection = session.connection();
  auto attributesCookie = xcb_get_window_attributes(connection, window);
  auto geometryCookie = xcb_get_geometry(connection, window);
  Reply<xcb_get_window_attributes_reply_t> attributes(
      xcb_get_window_attributes_reply(connection, attributesCookie, nullptr));
  Reply<xcb_get_geometry_reply_t> geometry(
      xcb_get_geometry_reply(connection, geometryCookie, nullptr));
  // A window that is not viewable has no contents on the server to read, so it is refused before
  // any of the ways is tried.
  if (!attributes || !geometry || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
    return std::unexpected(errorCode(WindowCaptureError::windowUnavailable));
  const xcb_visualid_t visual = attributes->visual;
  WindowSystemResult<Pixels> pixels = std::unexpected(errorCode(WindowCaptureError::captureFailed));
  if (compositeAvailable(connection)) {
    if (compositingManagerRuns(session)) {
      pixels = compositedPixels(session, window, visual, *geometry);
    } else {
      std::optional<WindowRect> rect = rectInRoot(session, window);
      // When the position cannot be read the window is taken as covered: a needless wait costs
      // little, a missing one could give an unpainted picture.
      const bool wait = !rect || !fullyVisible(session, window, *rect);
      pixels = redirectedPixels(session, window, visual, *geometry, wait);
    }
  }
  // A Composite attempt that failed also ends here, and its error is dropped; what the caller sees
  // is the outcome of this last read.
  if (!pixels) {
    // Without Composite only what is on screen can be read; covered parts show what covers them.
    pixels = getImage(connection, window, visual, 0, 0, geometry->width, geometry->height);
  }
  if (!pixels) return std::unexpected(pixels.error());

  xcb_get_image_reply_t* reply = pixels->reply.get();
  // The depth comes from the reply, but the visual from Pixels, which may be the frame's instead
  // of the window's.
  std::optional<PixelLayout> layout =
      pixelLayout(connection, reply->depth, session.visual(pixels->visual));
  if (!layout) return std::unexpected(errorCode(WindowCaptureError::unsupportedPixelFormat));
  // Only a view into the reply, so `pixels` has to outlive the conversion.
  std::span<const std::uint8_t> data(xcb_get_image_data(reply),
                                     static_cast<std::size_t>(xcb_get_image_data_length(reply)));
  std::optional<Bitmap> bitmap = convertZPixmap(data, pixels->width, pixels->height, *layout);
  if (!bitmap) return std::unexpected(errorCode(WindowCaptureError::unsupportedPixelFormat));
  // A window of 800x600 asked for at 800x600 is returned as converted, without resampling.
  if (bitmap->width() == pixelWidth && bitmap->height() == pixelHeight) return bitmap;
  // Another size than asked for (a scale the window does not render at): scale to fit.
  std::optional<Bitmap> scaled = cropAndScale(
      *bitmap,
      PixelRect{0, 0, static_cast<double>(bitmap->width()), static_cast<double>(bitmap->height())},
      static_cast<int>(pixelWidth), static_cast<int>(pixelHeight), true);
  if (!scaled) return std::unexpected(errorCode(WindowCaptureError::captureFailed));
  return scaled;
}

}  // namespace ostrel::ocr::x11
