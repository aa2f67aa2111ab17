#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "Processes.h"
#include "SessionUser.h"

namespace ostrel::testing {

// A headless sway session (WLR_BACKENDS=headless, pixman renderer) with XWayland, its own
// session bus and the screenshot portal (xdg-desktop-portal with the wlr backend, PipeWire
// beside it), in a private runtime folder. sway refuses to run as root: when the tests run as
// root the session belongs to an unprivileged test user, created on first use, and programs
// that must act as the session's user (anything that asks the portal) run as that user.
// Everything it started is stopped on destruction.
class HeadlessSway {
 public:
  struct Options {
    int width = 1280;
    int height = 800;
    double scale = 1;
    bool portal = true;  // start the session bus's portal services on demand
  };
  HeadlessSway();
  explicit HeadlessSway(Options options);
  ~HeadlessSway();
  HeadlessSway(const HeadlessSway&) = delete;
  HeadlessSway& operator=(const HeadlessSway&) = delete;

  bool running() const { return problem_.empty(); }
  // Why the session did not come up.
  const std::string& problem() const { return problem_; }

  const std::filesystem::path& runtimeDirectory() const { return runtime_; }
  std::filesystem::path home() const { return runtime_ / "home"; }
  const std::string& swaySocket() const { return swaySocket_; }

  // The environment of a program of this session's user: its runtime folder, home, bus,
  // Wayland display and sway socket, XDG_CURRENT_DESKTOP=sway, XDG_SESSION_TYPE=wayland.
  std::vector<std::string> clientEnvironment() const;

  // A sway command ("output HEADLESS-1 scale 2"); whether sway took it.
  bool command(const std::string& command);
  // GET_TREE.
  nlohmann::json tree();
  // Starts `arguments` through sway (so it gets the session's WAYLAND_DISPLAY and DISPLAY),
  // with `environment` ("NAME=value") in front.
  bool launch(const std::vector<std::string>& arguments,
              const std::vector<std::string>& environment = {});
  // Waits until a visible window whose app_id, X11 class or title is `name` shows; its node.
  std::optional<nlohmann::json> waitForWindow(
      const std::string& name, std::chrono::milliseconds limit = std::chrono::seconds(20));

  // Starts `textWindow` (the Qt text window) showing the known lines in a 760 x 300 window
  // named `name` on Qt platform `platform` ("wayland" or "xcb"), gives it the focus and lets
  // its first frame reach the compositor; its tree node, or nothing when it did not show.
  std::optional<nlohmann::json> showKnownLines(
      const std::string& textWindow, const std::string& name, const std::string& platform,
      std::chrono::milliseconds settle = std::chrono::milliseconds(500));

  // A copy of `program` in the runtime folder, so the session's user can run it wherever the
  // build tree lies.
  std::string userCopy(const std::filesystem::path& program);
  // Runs `arguments` as the session's user with clientEnvironment() and `environment`.
  CommandOutcome runAsUser(const std::vector<std::string>& arguments,
                           const std::vector<std::string>& environment = {},
                           std::chrono::milliseconds timeout = std::chrono::seconds(90));
  // Records in the portal's permission store whether unsandboxed programs may take
  // screenshots without asking, as the user's answer to the portal's question would.
  bool allowScreenshots(bool allowed);
  // Turns assistive technologies on in the AT-SPI bus launcher, as the desktop's accessibility
  // setting does.
  bool enableAccessibility();

 private:
  pid_t spawnAsUser(const std::vector<std::string>& arguments,
                    const std::vector<std::string>& environment, const std::string& logName);

  std::string problem_;
  std::filesystem::path runtime_;
  SessionUser user_;
  std::string waylandDisplay_;
  std::string swaySocket_;
  pid_t sway_ = -1;
  pid_t bus_ = -1;
  pid_t pipewire_ = -1;
};

}  // namespace ostrel::testing
