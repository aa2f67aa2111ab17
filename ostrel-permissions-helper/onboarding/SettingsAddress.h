#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "OstrelPermissionsCore/GatePermission.h"

// Privacy settings addresses ("<scheme>:<page>?<pane>") and how this desktop opens them.
namespace SettingsAddress {

inline constexpr std::string_view securityPagePrefix =
    "x-apple.systempreferences:com.apple.preference.security?";
inline constexpr std::string_view privacyRoot =
    "x-apple.systempreferences:com.apple.preference.security?Privacy";

std::string forPermission(GatePermission permission);

struct Parsed {
  std::string scheme;
  std::string page;
  std::string pane;  // the query; may be empty
};
// None unless the text is a well-formed absolute address: a scheme of letters, digits, "+",
// "-" and "." starting with a letter, then ":", and no blanks or control characters.
std::optional<Parsed> parse(std::string_view address);

enum class Desktop { gnome, kde, other };
// From XDG_CURRENT_DESKTOP, a colon-separated list such as "ubuntu:GNOME".
Desktop desktopFrom(std::string_view currentDesktop);

// The program and arguments that show the pane on this desktop; none when the address does
// not parse, names another page, or the desktop has no privacy settings we know.
std::optional<std::vector<std::string>> desktopCommand(std::string_view address, Desktop desktop);

}  // namespace SettingsAddress
