#include "DesktopSettingsOpener.h"

#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <thread>

#include "DetachedLaunch.h"

DesktopSettingsOpener::DesktopSettingsOpener() {
  const char* current = std::getenv("XDG_CURRENT_DESKTOP");
  desktop_ = SettingsAddress::desktopFrom(current ? current : "");
}

void DesktopSettingsOpener::open(std::string_view address) {
  const auto command = SettingsAddress::desktopCommand(address, desktop_);
  if (!command) return;
  const std::vector<std::string> arguments(command->begin() + 1, command->end());
  if (const auto pid = launchDetached(command->front(), arguments, true)) {
    // Reap it whenever it ends, without waiting here.
    try {
      std::thread([pid = *pid] {
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
      }).detach();
    } catch (...) {
    }
  }
}
