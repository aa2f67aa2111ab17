// A plain X11 client window that draws known lines of black text on white with cairo, for the
// capture tests and the benchmark. Prints its window id (decimal) once the first frame is
// drawn, then repaints on every Expose until it is killed.
//
//   ostrel-test-window [--width W] [--height H] [--x X] [--y Y] [--title T] [--class C]
//                      [--font-size PX] [--background RRGGBB] [--above] [--argb] [--no-pid]
//                      [--companion] [--line TEXT]...
//
// --companion opens a second, small "above" window of the same process next to the first.

#include <cairo-xcb.h>
#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel/xcb/Xcb.h"

namespace {

struct Options {
  // Sizes and positions are in pixels. Each window keeps its own copy, because the companion's
  // size, title and lines differ from the first window's and draw() reads them again on every
  // repaint.
  int width = 640;
  int height = 400;
  int x = 40;
  int y = 40;
  std::string title = "Ostrel test window";
  std::string windowClass = "OstrelTestWindow";
  double fontSize = 22;
  bool above = false;
  bool argb = false;
  bool setPid = true;
  bool companion = false;
  // 0xRRGGBB. draw() shifts each channel out, so 0xff8000 paints red 1.0, green 128/255 (about
  // 0.5) and blue 0.
  std::uint32_t background = 0xffffff;
  std::vector<std::string> lines;
};

// Tries the flags that stand alone first; any other word takes the argument after it as its value
// before its name is checked. False, for an unknown flag, a missing value or an unusable size,
// makes main() print the usage and return 64.
bool parse(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    std::string_view flag = argv[i];
    // Moves i onto the value, and the loop's own ++i then steps past it: in "--width 300 --above"
    // i goes from 1 to 2 here and to 3 in the loop. Without a next argument i stays where it is.
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (flag == "--above") {
      options.above = true;
    } else if (flag == "--argb") {
      options.argb = true;
    } else if (flag == "--no-pid") {
      options.setPid = false;
    } else if (flag == "--companion") {
      options.companion = true;
    } else {
      const char* text = value();
      if (!text) return false;
      if (flag == "--width")
        options.width = std::atoi(text);
      else if (flag == "--height")
        options.height = std::atoi(text);
      else if (flag == "--x")
        options.x = std::atoi(text);
      else if (flag == "--y")
        options.y = std::atoi(text);
      else if (flag == "--title")
        options.title = text;
      else if (flag == "--class")
        options.windowClass = text;
      else if (flag == "--font-size")
        options.fontSize = std::atof(text);
      else if (flag == "--line")
        options.lines.emplace_back(text);
      else if (flag == "--background")
        options.background = std::strtoul(text, nullptr, 16);
      else
        return false;
    }
  }
  // atoi() gives 0 for text that is not a number, so "--width abc" is refused here along with zero
  // and negative sizes. The X server accepts no window of zero width or height.
  return options.width > 0 && options.height > 0;
}

xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
  return ostrel::desktop::xcb::internAtom(connection, name);
}

// A depth of 0 matches every depth, and XCB_NONE takes the first TrueColor visual: (32, XCB_NONE)
// finds one with room for alpha, (0, root_visual) finds the record of the root's own visual. The
// result points into the connection's setup data, so it is not freed and lasts as long as the
// connection. Null when nothing matches.
xcb_visualtype_t* findVisual(xcb_screen_t* screen, int depth, xcb_visualid_t wanted) {
  for (auto depths = xcb_screen_allowed_depths_iterator(screen); depths.rem;
       xcb_depth_next(&depths)) {
    if (depth && depths.data->depth != depth) continue;
    for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem;
         xcb_visualtype_next(&visuals)) {
      if (wanted == XCB_NONE ? visuals.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR
                             : visuals.data->visual_id == wanted)
        return visuals.data;
    }
  }
  return nullptr;
}

// Repaints the whole window, whichever part was exposed, on a surface made for this one call. The
// surface has the size from the options, not one asked of the server.
void draw(xcb_connection_t* connection, xcb_window_t window, xcb_visualtype_t* visual,
          const Options& options) {
  cairo_surface_t* surface =
      cairo_xcb_surface_create(connection, window, visual, options.width, options.height);
  cairo_t* cr = cairo_create(surface);
  // SOURCE replaces what is there, alpha included, so an ARGB window ends up opaque. OVER comes
  // back before the text, so that the smoothed glyph edges blend with the background.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_rgba(cr, ((options.background >> 16) & 0xff) / 255.0,
                        ((options.background >> 8) & 0xff) / 255.0,
                        (options.background & 0xff) / 255.0, 1);
  cairo_paint(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_select_font_face(cr, "Liberation Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, options.fontSize);
  // At font size 22 the baselines lie at 33, 68.2, 103.4 and so on, and the text starts 22 pixels
  // from the left edge.
  double lineHeight = options.fontSize * 1.6;
  double y = options.fontSize * 1.5;
  for (const auto& line : options.lines) {
    cairo_move_to(cr, options.fontSize, y);
    cairo_show_text(cr, line.c_str());
    y += lineHeight;
  }
  cairo_destroy(cr);
  // Cairo's pending drawing has to become xcb requests before xcb_flush() can send them; in the
  // other order the frame could stay in the buffer.
  cairo_surface_flush(surface);
  cairo_surface_destroy(surface);
  xcb_flush(connection);
}

// Sets every property before the map request, because a window manager reads them when it takes
// the window on. The id is made on the client's side, so it is returned without waiting for the
// server. The caller flushes.
xcb_window_t createWindow(xcb_connection_t* connection, xcb_screen_t* screen,
                          xcb_visualtype_t* visual, std::uint8_t depth, xcb_colormap_t colormap,
                          const Options& options) {
  xcb_window_t window = xcb_generate_id(connection);
  std::uint32_t mask =
      XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_EVENT_MASK | XCB_CW_COLORMAP;
  // The values follow the order of the mask bits, lowest first. Border pixel and colormap have to
  // be given: a depth-32 window under a root of another depth cannot inherit them, and its
  // creation would fail. The top byte 0xff makes the server's own background fill opaque on an
  // ARGB visual.
  std::uint32_t values[] = {0xff000000 | options.background, 0,
                            XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY, colormap};
  xcb_create_window(connection, depth, window, screen->root, options.x, options.y, options.width,
                    options.height, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, visual->visual_id, mask,
                    values);

  // WM_CLASS holds two strings, instance then class, each ended by a null byte. The default gives
  // "ostreltestwindow" and "OstrelTestWindow", 34 bytes with both terminators.
  std::string classHint = options.windowClass;
  for (auto& c : classHint) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  classHint.push_back('\0');
  classHint += options.windowClass;
  classHint.push_back('\0');
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING,
                      8, classHint.size(), classHint.data());
  xcb_atom_t utf8 = atom(connection, "UTF8_STRING");
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, atom(connection, "_NET_WM_NAME"),
                      utf8, 8, options.title.size(), options.title.data());
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING,
                      8, options.title.size(), options.title.data());
  if (options.setPid) {
    std::uint32_t pid = static_cast<std::uint32_t>(::getpid());
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, atom(connection, "_NET_WM_PID"),
                        XCB_ATOM_CARDINAL, 32, 1, &pid);
  }
  // Writing _NET_WM_STATE directly works for a window that is not mapped yet; once it is mapped,
  // the change has to be requested through a message to the root window.
  if (options.above) {
    xcb_atom_t above = atom(connection, "_NET_WM_STATE_ABOVE");
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window,
                        atom(connection, "_NET_WM_STATE"), XCB_ATOM_ATOM, 32, 1, &above);
  }
  // WM_NORMAL_HINTS: user-specified position and size, so the window manager keeps both.
  std::uint32_t hints[18] = {};
  hints[0] = 1 | 2;  // USPosition | USSize
  hints[1] = static_cast<std::uint32_t>(options.x);
  hints[2] = static_cast<std::uint32_t>(options.y);
  hints[3] = static_cast<std::uint32_t>(options.width);
  hints[4] = static_cast<std::uint32_t>(options.height);
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS,
                      XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
  xcb_map_window(connection, window);
  return window;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parse(argc, argv, options)) {
    std::fputs("usage: ostrel-test-window [--width W] [--height H] [--line TEXT]...\n", stderr);
    return 64;
  }
  int screenNumber = 0;
  // xcb_connect() returns an object even when it fails, so the error check is the test, not a null
  // check. The display name comes from DISPLAY, whose screen part (1 in ":0.1") lands in
  // screenNumber.
  xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
  if (xcb_connection_has_error(connection)) {
    std::fputs("ostrel-test-window: cannot open the display\n", stderr);
    return 69;
  }
  auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
  for (int i = 0; i < screenNumber && screens.rem; ++i) xcb_screen_next(&screens);
  xcb_screen_t* screen = screens.data;

  xcb_visualtype_t* visual =
      options.argb ? findVisual(screen, 32, XCB_NONE) : findVisual(screen, 0, screen->root_visual);
  if (!visual) {
    std::fputs("ostrel-test-window: no suitable visual\n", stderr);
    return 69;
  }
  std::uint8_t depth = options.argb ? 32 : screen->root_depth;
  // The default colormap belongs to the root's visual. A window of another visual needs a colormap
  // made for that visual, or the server refuses to create it.
  xcb_colormap_t colormap = screen->default_colormap;
  if (options.argb) {
    colormap = xcb_generate_id(connection);
    xcb_create_colormap(connection, XCB_COLORMAP_ALLOC_NONE, colormap, screen->root,
                        visual->visual_id);
  }

  struct Shown {
    xcb_window_t window;
    Options options;
    bool drawn = false;
  };
  std::vector<Shown> shown;
  shown.push_back({createWindow(connection, screen, visual, depth, colormap, options), options});
  if (options.companion) {
    Options companion = options;
    companion.width = 200;
    companion.height = 120;
    // To the right of the first window with a gap of 20: with the defaults at 40 + 640 + 20 = 700.
    // Visual, colormap, class and background are shared.
    companion.x = options.x + options.width + 20;
    companion.above = true;
    companion.title = options.title + " (companion)";
    companion.lines = {"Companion"};
    shown.push_back(
        {createWindow(connection, screen, visual, depth, colormap, companion), companion});
  }
  xcb_flush(connection);

  bool announced = false;
  pollfd wait{xcb_get_file_descriptor(connection), POLLIN, 0};
  for (;;) {
    // Takes every waiting event without blocking, since one left in xcb's own queue would not wake
    // poll().
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
      // The top bit only marks events sent by another client, so it is masked off before the type
      // is compared.
      std::uint8_t type = event->response_type & 0x7f;
      auto* expose = reinterpret_cast<xcb_expose_event_t*>(event);
      // count is the number of Expose events still to follow for this window. As draw() repaints
      // everything, one repaint at the last of them is enough.
      if (type == XCB_EXPOSE && expose->count == 0) {
        for (auto& entry : shown) {
          if (entry.window != expose->window) continue;
          draw(connection, entry.window, visual, entry.options);
          entry.drawn = true;
        }
      }
      std::free(event);
    }
    bool allDrawn = true;
    for (const auto& entry : shown) allDrawn = allDrawn && entry.drawn;
    if (allDrawn && !announced) {
      // A round trip makes sure the server has the frames before anyone looks at them.
      std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
      // Only the first window's id is printed, but not before the companion is drawn too. Standard
      // output is block buffered on a pipe, so without the flush the reader would wait in vain.
      std::printf("%u\n", shown.front().window);
      std::fflush(stdout);
      announced = true;
    }
    // A server that goes away is a normal end. Without this check poll() would return at once on
    // the closed socket and the loop would spin.
    if (xcb_connection_has_error(connection)) return 0;
    // Wakes every 500 ms until the id is printed, then sleeps without limit. A result of 0 means
    // the time ran out with no event.
    if (::poll(&wait, 1, announced ? -1 : 500) == 0) {
      // A window manager that was still starting may have dropped the map request: ask again.
      for (const auto& entry : shown)
        if (!entry.drawn) xcb_map_window(connection, entry.window);
      xcb_flush(connection);
    }
  }
}
