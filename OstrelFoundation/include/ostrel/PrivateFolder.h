#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace ostrel {

// Why `folder` cannot be trusted with a private socket or file: it is not a folder, it is not
// owned by this user, or another user could change what it holds (it, or a folder above it,
// is writable by others, or by a group other than the user's own private group, without the
// sticky bit; or is owned by another user than this one or root). Symbolic links are
// followed: what counts is the folder they lead to. Nothing when the folder is safe.
std::optional<std::string> unsafeFolderReason(const std::filesystem::path& folder);

}  // namespace ostrel
