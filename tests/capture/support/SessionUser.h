#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "Processes.h"

// The unprivileged user that headless desktop sessions run as in the tests: compositors refuse
// root (sway) or need a user session, and CI runs as root. When the tests are not root, it is
// this process's own user.
namespace ostrel::testing {

struct SessionUser {
  uid_t uid = 0;
  gid_t gid = 0;
  // Whether programs must be started through runuser.
  bool switched = false;
};

// The test user, created on first use; `problem` says why there is none.
bool sessionUser(SessionUser& user, std::string& problem);

// Starts `arguments` as `user` in its own process group with exactly `environment` (and a
// search path), its output going to `logFile`.
pid_t spawnAsUser(const SessionUser& user, const std::vector<std::string>& arguments,
                  const std::vector<std::string>& environment,
                  const std::filesystem::path& logFile);
// Runs `arguments` as `user` with exactly `environment` and waits for it.
CommandOutcome runAsUser(const SessionUser& user, const std::vector<std::string>& arguments,
                         const std::vector<std::string>& environment,
                         std::chrono::milliseconds timeout);
// A copy of `program` in `folder` that `user` owns and may run, wherever the build tree lies;
// the program itself when it cannot be copied.
std::string userCopy(const SessionUser& user, const std::filesystem::path& program,
                     const std::filesystem::path& folder);
// The lines of the OCR log files under `home` that contain `text`, without time stamps.
std::vector<std::string> logLinesUnder(const std::filesystem::path& home, const std::string& text);
// `text` as one word for sh.
std::string shellQuoted(const std::string& text);
// SIGTERM, then SIGKILL after three seconds; reaps it.
void stopProcess(pid_t& pid);

}  // namespace ostrel::testing
