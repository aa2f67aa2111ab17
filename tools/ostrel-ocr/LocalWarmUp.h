#pragma once

#include <cstdint>
#include <optional>
#include <variant>

#include "Failure.h"

// For --local: starts this process's recogniser warming up and waits, within `timeoutMs`,
// until its accurate level is ready (or poisoned, when only the fast level is left). Gives
// the milliseconds left of the limit, or the failure when the limit ran out first.
std::variant<std::int64_t, Failure> warmUpLocally(std::int64_t timeoutMs);
