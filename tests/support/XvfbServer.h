#pragma once

#include <sys/types.h>

#include <string>

#include "ScopedEnvironment.h"

namespace ostrel::testing {

// A private X server (Xvfb) on a free display number, optionally with the openbox window
// manager, for tests that need real windows. Stopped (and reaped) on destruction.
class XvfbServer {
 public:
  struct Options {
    int width = 1600;
    int height = 1000;
    int depth = 24;
    bool windowManager = true;
  };
  XvfbServer();
  explicit XvfbServer(Options options);
  ~XvfbServer();
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  bool running() const { return serverPid_ > 0 && !display_.empty(); }
  // ":N"
  const std::string& display() const { return display_; }
  // Sets DISPLAY for this process (children inherit it) until the server stops.
  void exportDisplay();

 private:
  pid_t serverPid_ = -1;
  pid_t windowManagerPid_ = -1;
  std::string display_;
  ScopedEnvironment exported_;
};

}  // namespace ostrel::testing
