#pragma once

#include <filesystem>
#include <string_view>

namespace ostrel {

// Writes `contents` to a temporary file beside `path`, then renames it over `path`.
// Returns false on any failure (the temporary file is removed).
bool writeFileAtomically(const std::filesystem::path& path, std::string_view contents);

}  // namespace ostrel
