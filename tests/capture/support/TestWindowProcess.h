#pragma once

#include <sys/types.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <string>
#include <vector>

namespace ostrel::testing {

// The ostrel-test-window program, started on the current DISPLAY. Ready once the constructor
// returns (its first frame is drawn); killed and reaped on destruction.
class TestWindowProcess {
 public:
  explicit TestWindowProcess(const std::vector<std::string>& arguments);
  ~TestWindowProcess();
  TestWindowProcess(const TestWindowProcess&) = delete;
  TestWindowProcess& operator=(const TestWindowProcess&) = delete;

  bool ready() const { return window_ != 0; }
  pid_t pid() const { return pid_; }
  xcb_window_t window() const { return window_; }

 private:
  pid_t pid_ = -1;
  xcb_window_t window_ = 0;
};

// Small X requests the capture tests need, each on a connection of its own.
namespace x11 {
// Replaces the root's RESOURCE_MANAGER with "Xft.dpi:\t<dpi>\n".
void setXftDpi(int dpi);
// Asks the window manager to activate `window` and waits until it is _NET_ACTIVE_WINDOW.
bool activate(xcb_window_t window);
// Asks the window manager to minimise `window` and waits until it is no longer viewable.
bool minimise(xcb_window_t window);
// Waits until the window manager has mapped `window` (viewable).
bool waitViewable(xcb_window_t window);
// Stands in for a compositing manager while it lives: redirects every top-level window
// (manually, so nothing reaches the screen) and owns the _NET_WM_CM_Sn selection.
class CompositingManagerStandIn {
 public:
  CompositingManagerStandIn();
  ~CompositingManagerStandIn();
  CompositingManagerStandIn(const CompositingManagerStandIn&) = delete;
  CompositingManagerStandIn& operator=(const CompositingManagerStandIn&) = delete;
  bool active() const { return active_; }

 private:
  xcb_connection_t* connection_ = nullptr;
  bool active_ = false;
};
// The window's size in pixels.
std::pair<int, int> windowSize(xcb_window_t window);
}  // namespace x11

// The lines every text window in these tests shows.
const std::vector<std::string>& knownLines();
// Arguments that show knownLines().
std::vector<std::string> knownLineArguments();
// knownLines(), each ended by a line break.
std::string knownText();

// Character error rate of `recognised` against `expected` after whitespace normalisation
// (runs of white space become one space; ends trimmed): edit distance / expected length.
double characterErrorRate(const std::string& recognised, const std::string& expected);

}  // namespace ostrel::testing
