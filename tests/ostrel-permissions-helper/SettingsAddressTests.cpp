/*
 * Checks how macOS-style settings addresses become commands that open a settings page on a Linux
 * desktop. The tests follow the path of an address: composed from a permission and parsed back
 * into its parts, turned into an argument list for a given desktop, and the desktop itself
 * recognised from a name string. A missing command (nullopt) means that nothing is opened. The
 * tests share no state.
 */
#include <gtest/gtest.h>

#include "SettingsAddress.h"

namespace {

using SettingsAddress::Desktop;
using Command = std::optional<std::vector<std::string>>;

TEST(SettingsAddress, ComposesThePaneAddressOfEveryPermission) {
  EXPECT_EQ(SettingsAddress::forPermission(GatePermission::inputMonitoring),
            "x-apple.systempreferences:com.apple.preference.security?Privacy_ListenEvent");
  EXPECT_EQ(SettingsAddress::forPermission(GatePermission::screenRecording),
            "x-apple.systempreferences:com.apple.preference.security?Privacy_ScreenCapture");
  // The loop compares each pane with settingsPane(), so it would not notice a wrong pane name
  // there; the two literal addresses above pin that text for two permissions.
  for (const GatePermission permission : GatePermissions::allCases) {
    const auto parsed = SettingsAddress::parse(SettingsAddress::forPermission(permission));
    // Ends the test when parsing fails, because the next lines dereference the result.
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->scheme, "x-apple.systempreferences");
    EXPECT_EQ(parsed->page, "com.apple.preference.security");
    EXPECT_EQ(parsed->pane, settingsPane(permission));
    // Every pane leads somewhere on both desktops.
    EXPECT_TRUE(SettingsAddress::desktopCommand(SettingsAddress::forPermission(permission),
                                                Desktop::gnome));
    EXPECT_TRUE(
        SettingsAddress::desktopCommand(SettingsAddress::forPermission(permission), Desktop::kde));
  }
}

TEST(SettingsAddress, MapsPanesToTheDesktopsSettingsPages) {
  struct Case {
    std::string_view address;
    Desktop desktop;
    Command command;
  };
  const std::string prefix(SettingsAddress::securityPagePrefix);
  // A command is an argument list with the program first, not a shell string. The same address can
  // lead to different programs: Privacy_Microphone gives "gnome-control-center microphone" on
  // GNOME and "systemsettings kcm_pulseaudio" on KDE.
  const Case cases[] = {
      {SettingsAddress::privacyRoot, Desktop::gnome,
       std::vector<std::string>{"gnome-control-center", "privacy"}},
      {SettingsAddress::privacyRoot, Desktop::kde, std::vector<std::string>{"systemsettings"}},
      {SettingsAddress::privacyRoot, Desktop::other, std::nullopt},
      {"x-apple.systempreferences:com.apple.preference.security?Privacy_Microphone", Desktop::gnome,
       std::vector<std::string>{"gnome-control-center", "microphone"}},
      {"x-apple.systempreferences:com.apple.preference.security?Privacy_Camera", Desktop::gnome,
       std::vector<std::string>{"gnome-control-center", "camera"}},
      {"x-apple.systempreferences:com.apple.preference.security?Privacy_Microphone", Desktop::kde,
       std::vector<std::string>{"systemsettings", "kcm_pulseaudio"}},
      // Unknown panes, other pages and addresses that do not parse open nothing.
      {"x-apple.systempreferences:com.apple.preference.security?Privacy_Unknown", Desktop::gnome,
       std::nullopt},
      {"x-apple.systempreferences:com.apple.preference.sound?Privacy", Desktop::gnome,
       std::nullopt},
      {"x-apple.systempreferences:com.apple.preference.security?Privacy Camera", Desktop::gnome,
       std::nullopt},
      {"1x:com.apple.preference.security?Privacy", Desktop::gnome, std::nullopt},
      {"com.apple.preference.security", Desktop::gnome, std::nullopt},
      {"", Desktop::gnome, std::nullopt},
  };
  for (const Case& c : cases) {
    // Nullopt equals only nullopt here, so returning an empty argument list for a rejected address
    // would fail the row.
    EXPECT_EQ(SettingsAddress::desktopCommand(c.address, c.desktop), c.command) << c.address;
  }
}

// The desktop may stand in a later part of the name, as GNOME does in "ubuntu:GNOME". Matching is
// case-sensitive: "gnome" gives other, as do an unlisted name and an empty one.
TEST(SettingsAddress, ReadsTheDesktopFromItsColonSeparatedName) {
  EXPECT_EQ(SettingsAddress::desktopFrom("ubuntu:GNOME"), Desktop::gnome);
  EXPECT_EQ(SettingsAddress::desktopFrom("GNOME"), Desktop::gnome);
  EXPECT_EQ(SettingsAddress::desktopFrom("KDE"), Desktop::kde);
  EXPECT_EQ(SettingsAddress::desktopFrom("XFCE"), Desktop::other);
  EXPECT_EQ(SettingsAddress::desktopFrom("gnome"), Desktop::other);
  EXPECT_EQ(SettingsAddress::desktopFrom(""), Desktop::other);
}

}  // namespace
