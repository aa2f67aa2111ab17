/*
 * Runs the test window program, acts on X11 windows as a desktop would, and scores recognised text
 * against a known one. A window process reports its window id on standard output, and the id
 * counts only once the X server shows the window as viewable. The x11 functions each open a
 * connection of their own, send a request and, where a window manager has to act, poll for the
 * effect instead of trusting the request. The known lines serve both as arguments for a window and
 * as the expected text for the error rate.
 */
#include "TestWindowProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/composite.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>

#include "ostrel/xcb/Xcb.h"

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace ostrel::testing {

namespace {

using ostrel::desktop::xcb::Reply;

// The order of the members matters: connect() writes the screen number while `owned` is
// initialised, so screenNumber must be initialised before it or its 0 would overwrite the result.
// `connection` is borrowed from `owned`, and `screen` stays null when there is no connection.
struct Connection {
  Connection()
      : owned(ostrel::desktop::xcb::connect(nullptr, &screenNumber)), connection(owned.get()) {
    if (connection) screen = ostrel::desktop::xcb::screenOf(connection, screenNumber);
  }
  xcb_atom_t atom(const char* name) const {
    return ostrel::desktop::xcb::internAtom(connection, name);
  }
  int screenNumber = 0;
  ostrel::desktop::xcb::Connection owned;
  xcb_connection_t* connection;
  xcb_screen_t* screen = nullptr;
};

// 200 tries with 10 ms between them, so about two seconds plus the time the condition itself
// takes.
bool waitFor(const std::function<bool()>& condition) {
  for (int i = 0; i < 200; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

}  // namespace

TestWindowProcess::TestWindowProcess(const std::vector<std::string>& arguments) {
  int output[2];
  // Close-on-exec keeps both pipe ends out of the child, while the duplicate made on descriptor 1
  // below stays open. Once the parent has closed its own write end, the child's exit shows up as
  // end of file instead of leaving the read waiting.
  if (::pipe2(output, O_CLOEXEC) != 0) return;
  std::vector<std::string> command{OSTREL_TEST_WINDOW};
  command.insert(command.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& argument : command) argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, output[1], 1);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  ::close(output[1]);
  std::string line;
  pollfd wait{output[0], POLLIN, 0};
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // poll waits at most 100 ms at a time so that the 20 second deadline is checked even when the
  // child stays silent. The loop also ends at a newline, at end of file, or at once when the spawn
  // failed.
  while (pid_ > 0 && std::chrono::steady_clock::now() < giveUp) {
    if (::poll(&wait, 1, 100) <= 0) continue;
    char c;
    if (::read(output[0], &c, 1) <= 0 || c == '\n') break;
    line.push_back(c);
  }
  ::close(output[0]);
  // The line holds the id in decimal; text that does not start with a number gives 0, which stands
  // for no window.
  if (!line.empty()) window_ = static_cast<xcb_window_t>(std::strtoul(line.c_str(), nullptr, 10));
  if (window_ && !x11::waitViewable(window_)) window_ = 0;
}

// Waits for the exit without a time limit, so the window program has to end on SIGTERM.
TestWindowProcess::~TestWindowProcess() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  ::waitpid(pid_, nullptr, 0);
}

namespace x11 {

// Replaces the whole resource property of the root window, so other resources set there are lost.
// For 144 it becomes the single line "Xft.dpi:", a tab and 144.
void setXftDpi(int dpi) {
  Connection x;
  std::string resources = "Xft.dpi:\t" + std::to_string(dpi) + "\n";
  xcb_change_property(x.connection, XCB_PROP_MODE_REPLACE, x.screen->root,
                      XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING, 8, resources.size(),
                      resources.data());
  // The answer to this request arrives only after the server has handled the property change
  // before it, so the new value is in place when the function returns. XCB replies are allocated
  // with malloc, hence free.
  std::free(xcb_get_input_focus_reply(x.connection, xcb_get_input_focus(x.connection), nullptr));
}

// Asks the window manager through a message to the root window, then polls the root's
// _NET_ACTIVE_WINDOW until it names the window. Without a window manager that keeps this property
// the result is false after about two seconds.
bool activate(xcb_window_t window) {
  Connection x;
  xcb_atom_t active = x.atom("_NET_ACTIVE_WINDOW");
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = window;
  message.type = active;
  message.data.data32[0] = 2;  // from a pager: honoured at once
  message.data.data32[1] = XCB_CURRENT_TIME;
  xcb_send_event(x.connection, 0, x.screen->root,
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&message));
  // XCB buffers requests; flushing sends the message before the polling starts.
  xcb_flush(x.connection);
  return waitFor([&] {
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        x.connection,
        xcb_get_property(x.connection, 0, x.screen->root, active, XCB_ATOM_WINDOW, 0, 1), nullptr));
    // The length is in bytes: 4 means exactly one 32-bit window id, and an unset property has
    // length 0 and must not be read.
    return reply && xcb_get_property_value_length(reply.get()) == 4 &&
           *static_cast<xcb_window_t*>(xcb_get_property_value(reply.get())) == window;
  });
}

// Uses the ICCCM request to iconify and takes the window's no longer being viewable as proof. A
// window whose attributes cannot be read, such as a destroyed one, does not count as minimised.
bool minimise(xcb_window_t window) {
  Connection x;
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = window;
  message.type = x.atom("WM_CHANGE_STATE");
  message.data.data32[0] = 3;  // IconicState
  xcb_send_event(x.connection, 0, x.screen->root,
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&message));
  xcb_flush(x.connection);
  return waitFor([&] {
    Reply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
        x.connection, xcb_get_window_attributes(x.connection, window), nullptr));
    return attributes && attributes->map_state != XCB_MAP_STATE_VIEWABLE;
  });
}

// Viewable means that the window and all its ancestors are mapped; a window that is merely mapped
// inside an unmapped parent does not pass.
bool waitViewable(xcb_window_t window) {
  Connection x;
  return waitFor([&] {
    Reply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
        x.connection, xcb_get_window_attributes(x.connection, window), nullptr));
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
  });
}

CompositingManagerStandIn::CompositingManagerStandIn() {
  int screenNumber = 0;
  connection_ = xcb_connect(nullptr, &screenNumber);
  if (xcb_connection_has_error(connection_)) return;
  auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
  for (int i = 0; i < screenNumber; ++i) xcb_screen_next(&screens);
  xcb_window_t root = screens.data->root;
  // A client has to announce its Composite version before it uses the extension's other requests.
  Reply<xcb_composite_query_version_reply_t> version(xcb_composite_query_version_reply(
      connection_, xcb_composite_query_version(connection_, 0, 4), nullptr));
  if (!version) return;
  // The server grants manual redirection of a window's children to one client at a time, so this
  // is refused while another compositing manager runs. The checked form makes that error arrive
  // here.
  Reply<xcb_generic_error_t> refused(xcb_request_check(
      connection_,
      xcb_composite_redirect_subwindows_checked(connection_, root, XCB_COMPOSITE_REDIRECT_MANUAL)));
  if (refused) return;
  xcb_window_t owner = xcb_generate_id(connection_);
  xcb_create_window(connection_, XCB_COPY_FROM_PARENT, owner, root, -1, -1, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
  // One selection for each screen announces a compositing manager, _NET_WM_CM_S0 for screen 0. A
  // selection needs an owner window, which is why an unmapped 1 x 1 window was created.
  const std::string name = "_NET_WM_CM_S" + std::to_string(screenNumber);
  Reply<xcb_intern_atom_reply_t> selection(xcb_intern_atom_reply(
      connection_, xcb_intern_atom(connection_, 0, name.size(), name.c_str()), nullptr));
  if (!selection) return;
  xcb_set_selection_owner(connection_, owner, selection->atom, XCB_CURRENT_TIME);
  Reply<xcb_get_selection_owner_reply_t> current(xcb_get_selection_owner_reply(
      connection_, xcb_get_selection_owner(connection_, selection->atom), nullptr));
  // Setting an owner brings no reply, so the owner is read back to learn whether it took effect.
  active_ = current && current->owner == owner;
}

// Closing the connection makes the server drop the redirection, the window and the selection with
// it.
CompositingManagerStandIn::~CompositingManagerStandIn() {
  if (connection_) xcb_disconnect(connection_);
}

// Gives {0, 0} when the window does not exist; the border is not part of the size.
std::pair<int, int> windowSize(xcb_window_t window) {
  Connection x;
  Reply<xcb_get_geometry_reply_t> geometry(
      xcb_get_geometry_reply(x.connection, xcb_get_geometry(x.connection, window), nullptr));
  if (!geometry) return {0, 0};
  return {geometry->width, geometry->height};
}

}  // namespace x11

const std::vector<std::string>& knownLines() {
  static const std::vector<std::string> lines{
      "Quarterly report for the Harbour office",
      "Invoice 4821 was paid on 12 March",
      "Meeting moved to Thursday at 3 pm",
      "Remember to water the plants",
  };
  return lines;
}

std::string knownText() {
  std::string text;
  for (const auto& line : knownLines()) text += line + "\n";
  return text;
}

std::vector<std::string> knownLineArguments() {
  std::vector<std::string> arguments;
  for (const auto& line : knownLines()) {
    arguments.push_back("--line");
    arguments.push_back(line);
  }
  return arguments;
}

namespace {
// Turns each run of white space into one space and drops it at both ends: a space is written only
// when another character follows, so " a \n b " becomes "a b". Line breaks therefore do not count
// as errors.
std::string normalised(const std::string& text) {
  std::string out;
  bool space = false;
  for (char c : text) {
    // isspace is undefined for negative values, which bytes of UTF-8 text can have as plain char.
    if (std::isspace(static_cast<unsigned char>(c))) {
      space = !out.empty();
      continue;
    }
    if (space) out.push_back(' ');
    space = false;
    out.push_back(c);
  }
  return out;
}
}  // namespace

// Edit distance divided by the expected length, counted in bytes and sensitive to case. "abxcd"
// against "abc" needs two edits, so the rate is 2/3; long extra text can push it above 1.
double characterErrorRate(const std::string& recognised, const std::string& expected) {
  const std::string a = normalised(recognised);
  const std::string b = normalised(expected);
  if (b.empty()) return a.empty() ? 0 : 1;
  std::vector<std::size_t> previous(b.size() + 1), current(b.size() + 1);
  // Row zero: turning no text into the first j characters takes j insertions.
  for (std::size_t j = 0; j <= b.size(); ++j) previous[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    current[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      // The cheapest of dropping a recognised character, adding a missing one, or pairing the two,
      // which is free when they are equal.
      current[j] = std::min(
          {previous[j] + 1, current[j - 1] + 1, previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
    }
    // The finished row is now in `previous`, where the result is read. With no recognised text
    // that is still row zero, which gives a rate of 1.
    std::swap(previous, current);
  }
  return static_cast<double>(previous[b.size()]) / static_cast<double>(b.size());
}

}  // namespace ostrel::testing
