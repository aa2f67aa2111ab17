#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Failure.h"
#include "ostrel/Channel.h"

// The failure a recognition without text stands for, from the error its report carries:
// the helper not answering, a time limit, a poisoned recogniser, or another error; nothing
// when there was no error (the image holds no text).
std::optional<Failure> recognitionFailure(const std::optional<std::string>& errorDomain,
                                          const std::optional<std::int64_t>& errorCode,
                                          ostrel::Channel channel, std::int64_t timeoutMs);

// The helper of `channel` is not running or not answering.
Failure helperUnavailable(ostrel::Channel channel, const std::string& why);
