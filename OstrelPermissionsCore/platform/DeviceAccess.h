#pragma once

#include <filesystem>
#include <string_view>

namespace PermissionsPlatform {

enum class Access { read, write, readWrite };

// Whether this process (its effective IDs) may open the node in that mode.
bool mayOpen(const std::filesystem::path& node, Access access);

// Whether some entry of `directory` whose name matches the glob `pattern` may be opened.
bool anyMayOpen(const std::filesystem::path& directory, std::string_view pattern, Access access);

// A Unix socket exists at the path.
bool socketExists(const std::filesystem::path& path);

}  // namespace PermissionsPlatform
