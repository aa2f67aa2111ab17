#pragma once

#include <string_view>

#include "OnboardingServices.h"
#include "SettingsAddress.h"

// Opens privacy settings addresses in this desktop's settings application (GNOME or KDE, from
// XDG_CURRENT_DESKTOP); on other desktops, and for addresses we cannot map, nothing happens.
class DesktopSettingsOpener final : public SettingsOpener {
 public:
  DesktopSettingsOpener();
  explicit DesktopSettingsOpener(SettingsAddress::Desktop desktop) : desktop_(desktop) {}
  void open(std::string_view address) override;

 private:
  SettingsAddress::Desktop desktop_;
};
