// A second process for the instance-lock tests. Takes the lock at argv[1], reports the result
// on standard output, optionally replaces the lock file's text (--content <text>) and starts a
// long sleeper child (--spawn-sleeper), then waits to be killed.
// With --contend <milliseconds> <marker> it instead takes and releases the lock again and
// again, and while holding it creates `marker` exclusively: a second holder at the same time
// finds the marker there and reports "overlap".
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>

#include "OstrelPermissionsCore/PermissionsHelperInstanceLock.h"

extern char** environ;

namespace {

void say(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

}  // namespace

using Kind = PermissionsHelperInstanceLock::AcquireResult::Kind;

int contend(const std::string& path, int milliseconds, const std::string& marker) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  long rounds = 0;
  while (std::chrono::steady_clock::now() < end) {
    if (PermissionsHelperInstanceLock::tryAcquire(path).kind != Kind::acquired) continue;
    const int fd = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      say("overlap");
      return 1;
    }
    ::close(fd);
    ::unlink(marker.c_str());
    PermissionsHelperInstanceLock::release(path);
    ++rounds;
  }
  say("rounds " + std::to_string(rounds));
  return 0;
}

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string path = argv[1];
  if (argc == 5 && std::string_view(argv[2]) == "--contend") {
    return contend(path, std::stoi(argv[3]), argv[4]);
  }
  const auto result = PermissionsHelperInstanceLock::tryAcquire(path);
  switch (result.kind) {
    case Kind::acquired: say("acquired " + std::to_string(::getpid())); break;
    case Kind::alreadyRunning: say("alreadyRunning " + std::to_string(result.existingPID)); break;
    case Kind::unavailable: say("unavailable"); break;
  }
  for (int i = 2; i < argc; ++i) {
    const std::string_view option = argv[i];
    if (option == "--content" && i + 1 < argc) {
      const std::string_view text = argv[++i];
      const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
      if (fd < 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        return 3;
      }
      ::close(fd);
    } else if (option == "--spawn-sleeper") {
      char sleepName[] = "sleep";
      char duration[] = "120";
      char* sleeperArguments[] = {sleepName, duration, nullptr};
      pid_t sleeper = -1;
      if (posix_spawnp(&sleeper, "sleep", nullptr, nullptr, sleeperArguments, environ) != 0) {
        return 4;
      }
      say("sleeper " + std::to_string(sleeper));
    }
  }
  say("ready");
  while (true) ::pause();
}
