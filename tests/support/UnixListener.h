#pragma once

#include <filesystem>

#include "ostrel/UniqueFd.h"

namespace ostrel::testing {

// A stream socket listening at `path` (whatever stood there is removed first); an empty handle
// when it cannot be made. Fake peers of the tests serve on it.
ostrel::UniqueFd listenAt(const std::filesystem::path& path, int backlog = 8);

}  // namespace ostrel::testing
