/*
 * Builds the settings address for a permission, checks and splits addresses, and maps them to a
 * command for the running desktop. desktopCommand ties the parts together: parse yields page and
 * pane, the page must be the security page, and the pane is looked up in paneTargets to find the
 * GNOME panel or KDE module. An address, pane or desktop that is not known gives no command. The
 * only state is the constant table, built on first use.
 */
#include "SettingsAddress.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <ranges>

namespace SettingsAddress {

namespace {

constexpr std::string_view securityPage = "com.apple.preference.security";

struct PaneTarget {
  std::string_view gnomePanel;
  std::string_view kdeModule;  // empty: the settings application's start page
};

// GNOME's control center has pages for the device permissions and one privacy overview;
// KDE's closest modules are its audio, shortcut and accessibility pages.
const std::map<std::string_view, PaneTarget, std::less<>>& paneTargets() {
  static const std::map<std::string_view, PaneTarget, std::less<>> targets{
      {"Privacy", {"privacy", ""}},
      {"Privacy_Microphone", {"microphone", "kcm_pulseaudio"}},
      {"Privacy_Camera", {"camera", ""}},
      {"Privacy_ListenEvent", {"keyboard", "kcm_keys"}},
      {"Privacy_Accessibility", {"universal-access", "kcm_access"}},
      {"Privacy_ScreenCapture", {"privacy", ""}},
      {"Privacy_Calendars", {"applications", ""}},
  };
  return targets;
}

bool isSchemeCharacter(char c) {
  // The cast keeps bytes above 0x7f from reaching isalnum as negative values, which is undefined.
  return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

}  // namespace

std::string forPermission(GatePermission permission) {
  return std::string(securityPagePrefix) + std::string(settingsPane(permission));
}

// Splits at the first colon and then at the first question mark: "a:b?c" gives scheme a, page b
// and pane c, while "a:b" leaves the pane empty. Spaces, control characters, quotes, angle
// brackets and backslashes anywhere in the address reject it as a whole.
std::optional<Parsed> parse(std::string_view address) {
  const auto colon = address.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  const std::string_view scheme = address.substr(0, colon);
  if (!std::isalpha(static_cast<unsigned char>(scheme.front()))) return std::nullopt;
  if (!std::ranges::all_of(scheme, isSchemeCharacter)) return std::nullopt;
  const bool clean = std::ranges::none_of(address, [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u <= 0x20 || u == 0x7f || c == '"' || c == '<' || c == '>' || c == '\\';
  });
  if (!clean) return std::nullopt;
  const std::string_view rest = address.substr(colon + 1);
  const auto question = rest.find('?');
  Parsed parsed{std::string(scheme), std::string(rest.substr(0, question)), ""};
  if (question != std::string_view::npos) parsed.pane = std::string(rest.substr(question + 1));
  return parsed;
}

Desktop desktopFrom(std::string_view currentDesktop) {
  // The value is a colon-separated list and the first known name wins, so "ubuntu:GNOME" gives
  // gnome. Names must match exactly, including case.
  for (const auto part : std::views::split(currentDesktop, ':')) {
    const std::string_view name(part.begin(), part.end());
    if (name == "GNOME" || name == "GNOME-Classic" || name == "Unity") return Desktop::gnome;
    if (name == "KDE") return Desktop::kde;
  }
  return Desktop::other;
}

std::optional<std::vector<std::string>> desktopCommand(std::string_view address, Desktop desktop) {
  const auto parsed = parse(address);
  if (!parsed || parsed->page != securityPage) return std::nullopt;
  // An address without a pane fails here, since the table has no empty key.
  const auto target = paneTargets().find(parsed->pane);
  if (target == paneTargets().end()) return std::nullopt;
  switch (desktop) {
    case Desktop::gnome:
      return std::vector<std::string>{"gnome-control-center",
                                      std::string(target->second.gnomePanel)};
    case Desktop::kde: {
      // The program name comes first and the module is a separate argument; an empty module must
      // be left out, or the program would receive an empty argument.
      std::vector<std::string> command{"systemsettings"};
      if (!target->second.kdeModule.empty()) command.emplace_back(target->second.kdeModule);
      return command;
    }
    case Desktop::other: return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace SettingsAddress
