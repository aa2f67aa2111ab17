#include "DesktopSettingsOpener.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>

#include "DetachedLaunch.h"
#include "ostrel/ChildProcess.h"

namespace {
// How often a reaper looks whether its settings application has ended.
constexpr std::chrono::milliseconds reapInterval{250};
}  // namespace

DesktopSettingsOpener::DesktopSettingsOpener() {
  const char* current = std::getenv("XDG_CURRENT_DESKTOP");
  desktop_ = SettingsAddress::desktopFrom(current ? current : "");
}

void DesktopSettingsOpener::open(std::string_view address) {
  const auto command = SettingsAddress::desktopCommand(address, desktop_);
  if (!command) return;
  const std::vector<std::string> arguments(command->begin() + 1, command->end());
  if (const auto pid = launchDetached(command->front(), arguments, true)) reapWhenEnded(*pid);
}

void DesktopSettingsOpener::reapWhenEnded(pid_t pid) {
  try {
    reapers_.start([pid](std::stop_token stop) {
      // It looks now and then rather than blocking in waitpid, so that a settings window still
      // open does not hold up this program's end.
      std::mutex mutex;
      std::condition_variable_any wake;
      std::unique_lock lock(mutex);
      while (!ostrel::waitForExit(pid, std::chrono::milliseconds(0))) {
        if (wake.wait_for(lock, stop, reapInterval, [] { return false; }) || stop.stop_requested())
          return;
      }
    });
  } catch (...) {
    // No thread to reap it: it stays a zombie until this program ends.
  }
}
