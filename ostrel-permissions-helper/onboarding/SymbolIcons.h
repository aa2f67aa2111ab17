#pragma once

#include <span>
#include <string_view>

// The permission and row-mark symbols as freedesktop icon-theme names, best match first.
// Empty for a symbol we have no name for; the window then draws its own glyph.
namespace SymbolIcons {

std::span<const std::string_view> themeNames(std::string_view symbol);

}  // namespace SymbolIcons
