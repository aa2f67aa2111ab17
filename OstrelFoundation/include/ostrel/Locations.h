#pragma once

#include <filesystem>

#include "ostrel/HelperProfile.h"

namespace ostrel {

// $XDG_DATA_HOME, else ~/.local/share; the temporary directory when no home is known.
std::filesystem::path applicationSupportBase();
// $XDG_STATE_HOME, else ~/.local/state; empty when no home is known (no log file then).
std::filesystem::path logsBase();
// $XDG_CACHE_HOME, else ~/.cache; empty when no home is known.
std::filesystem::path cacheBase();

// Creates every missing folder of `path` with mode 0700; failures are ignored.
void createPrivateDirectories(const std::filesystem::path& path);

// The helper's support folder for a channel; created (0700) on every call, never fails.
std::filesystem::path supportDirectory(const HelperProfile& profile, Channel channel);
std::filesystem::path socketURL(const HelperProfile& profile, Channel channel);
std::filesystem::path pidURL(const HelperProfile& profile, Channel channel);

}  // namespace ostrel
