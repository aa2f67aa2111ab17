#pragma once

#include <optional>

#include "CommandLine.h"
#include "Failure.h"

// Before a reading goes to the helper: asks it for its readiness. The failure when it does
// not answer; a note on standard error when it is still warming up, as the reading may then
// take longer or come from its fast level.
std::optional<Failure> checkHelper(const Options& options);
