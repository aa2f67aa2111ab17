#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Processes.h"
#include "SessionUser.h"

namespace ostrel::testing {

// A headless KWin (kwin_wayland --virtual, QPainter compositing) with its own session bus in a
// private runtime folder, as the unprivileged test user when the tests run as root. KWin runs
// from a copy in that folder: its own platform plugin loads only for a program named
// kwin_wayland, and the copy sheds the file capability the installed one carries, which a
// sandbox may refuse to grant. Everything it started is stopped on destruction.
class HeadlessKWin {
 public:
  HeadlessKWin();
  ~HeadlessKWin();
  HeadlessKWin(const HeadlessKWin&) = delete;
  HeadlessKWin& operator=(const HeadlessKWin&) = delete;

  bool running() const { return problem_.empty(); }
  const std::string& problem() const { return problem_; }
  std::filesystem::path home() const { return runtime_ / "home"; }

  // Its runtime folder, home, bus and Wayland display, XDG_CURRENT_DESKTOP=KDE,
  // XDG_SESSION_TYPE=wayland.
  std::vector<std::string> clientEnvironment() const;
  // Starts a client of the session with `environment` in front.
  void launch(const std::vector<std::string>& arguments,
              const std::vector<std::string>& environment = {});
  std::string userCopy(const std::filesystem::path& program);
  // Evaluates a JavaScript expression in KWin's own scripting engine (where `workspace` is the
  // session's) and returns its value as JSON text; nothing when KWin gave no answer within
  // `timeout`.
  std::optional<std::string> evaluate(const std::string& expression,
                                      std::chrono::milliseconds timeout = std::chrono::seconds(10));
  CommandOutcome runAsUser(const std::vector<std::string>& arguments,
                           const std::vector<std::string>& environment = {},
                           std::chrono::milliseconds timeout = std::chrono::seconds(90));

 private:
  std::string problem_;
  std::filesystem::path runtime_;
  SessionUser user_;
  pid_t bus_ = -1;
  pid_t kwin_ = -1;
  std::vector<pid_t> clients_;
  int scripts_ = 0;
};

}  // namespace ostrel::testing
