#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct xcb_connection_t;

namespace ostrel::testing {

// A test's own client connection to the private X server: finds the helper's window and acts
// on it as a user would.
class XDisplayProbe {
 public:
  XDisplayProbe();
  ~XDisplayProbe();
  XDisplayProbe(const XDisplayProbe&) = delete;
  XDisplayProbe& operator=(const XDisplayProbe&) = delete;

  bool connected() const { return connection_ != nullptr; }

  struct Window {
    std::uint32_t id = 0;
    std::string title;
    int width = 0;
    int height = 0;
    int x = 0;  // position on the root window
    int y = 0;
  };
  // The managed top-level window whose _NET_WM_PID is `pid`, once it is mapped.
  std::optional<Window> windowOf(pid_t pid);
  std::optional<Window> waitForWindowOf(pid_t pid, std::chrono::milliseconds timeout);
  std::optional<std::uint32_t> activeWindow();
  // Mean brightness (0..1) of the window's pixels as the server holds them; none when they
  // cannot be read.
  std::optional<double> brightness(std::uint32_t window);
  int screenWidth() const;
  int screenHeight() const;

  // Asks the window to close, as its title bar's close button does.
  void close(std::uint32_t window);
  // Focuses the window through the window manager, then presses and releases a key.
  void activate(std::uint32_t window);
  void pressKey(std::uint32_t keysym);
  void click(int rootX, int rootY);

 private:
  std::uint32_t atom(const char* name);
  xcb_connection_t* connection_ = nullptr;
  std::uint32_t root_ = 0;
  int screenWidth_ = 0;
  int screenHeight_ = 0;
};

}  // namespace ostrel::testing
