#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "CommandLine.h"
#include "Failure.h"

// The failure a recognition without text stands for, from the error its report carries:
// the helper not answering, a time limit, a poisoned recogniser, languages it cannot read, or
// another error; nothing when there was no error (the image holds no text).
std::optional<Failure> recognitionFailure(const std::optional<std::string>& errorDomain,
                                          const std::optional<std::int64_t>& errorCode,
                                          const Options& options);

// The helper of `channel` is not running or not answering; the message says how to start it.
Failure helperUnavailable(ostrel::Channel channel, const std::string& why);

// The languages asked for cannot be read (`why`: which model is missing).
Failure languagesUnavailable(const std::string& languages, const std::string& why);
