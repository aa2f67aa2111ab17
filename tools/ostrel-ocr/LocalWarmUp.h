#pragma once

#include <cstdint>
#include <optional>

#include "CommandLine.h"
#include "Failure.h"

// --local: this process's recogniser. `startLocalRecognizer` sets its languages (--lang, else
// OSTREL_OCR_LANGUAGES, else the locale's) and starts its warm-up on the engine's own thread;
// the failure when those languages cannot be read here. `awaitLocalWarmUp` then waits, within
// the warm-up's own allowance, until the accurate level is ready (or poisoned, when the fast
// level is left); the failure when the allowance ran out first.
std::optional<Failure> startLocalRecognizer(const Options& options, const Environment& environment);
std::optional<Failure> awaitLocalWarmUp(std::int64_t allowanceMs);
