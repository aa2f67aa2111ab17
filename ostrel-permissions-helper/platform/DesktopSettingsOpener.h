#pragma once

#include <sys/types.h>

#include <string_view>

#include "OnboardingServices.h"
#include "SettingsAddress.h"
#include "ostrel/OwnedThreads.h"

// Opens privacy settings addresses in this desktop's settings application (GNOME or KDE, from
// XDG_CURRENT_DESKTOP); on other desktops, and for addresses we cannot map, nothing happens.
// Each settings application it starts is reaped by a thread it owns; going, it stops waiting
// for those still open (in sessions of their own, they outlive this program).
class DesktopSettingsOpener final : public SettingsOpener {
 public:
  DesktopSettingsOpener();
  explicit DesktopSettingsOpener(SettingsAddress::Desktop desktop) : desktop_(desktop) {}
  void open(std::string_view address) override;

 private:
  void reapWhenEnded(pid_t pid);

  SettingsAddress::Desktop desktop_;
  ostrel::OwnedThreads reapers_;
};
