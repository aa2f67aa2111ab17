#pragma once

#include <optional>
#include <string_view>

namespace ostrel {

// Enumerations with string raw values specialise this: exact, case-sensitive.
template <class Enum>
std::optional<Enum> fromString(std::string_view raw);

}  // namespace ostrel
