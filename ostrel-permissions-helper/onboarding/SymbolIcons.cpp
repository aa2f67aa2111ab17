/*
 * Looks up icon-theme names for a symbol in a table built once, on the first call, so the spans
 * handed out stay valid while the program runs.
 */
#include "SymbolIcons.h"

#include <array>
#include <map>
#include <vector>

namespace SymbolIcons {

std::span<const std::string_view> themeNames(std::string_view symbol) {
  static const std::map<std::string_view, std::vector<std::string_view>, std::less<>> names{
      {"mic.fill", {"audio-input-microphone-symbolic", "audio-input-microphone"}},
      {"keyboard", {"input-keyboard-symbolic", "input-keyboard"}},
      {"figure.wave",
       {"preferences-desktop-accessibility-symbolic", "preferences-desktop-accessibility"}},
      {"rectangle.on.rectangle", {"video-display-symbolic", "video-display"}},
      {"calendar", {"x-office-calendar-symbolic", "x-office-calendar"}},
      {"video.fill", {"camera-web-symbolic", "camera-video-symbolic", "camera-web"}},
      {"checkmark.circle.fill", {"emblem-ok-symbolic", "object-select-symbolic", "emblem-default"}},
      {"circle", {}},
  };
  const auto found = names.find(symbol);
  // An unlisted symbol and "circle", which is listed with no names, both give an empty span, so a
  // caller cannot tell them apart.
  if (found == names.end()) return {};
  return found->second;
}

}  // namespace SymbolIcons
