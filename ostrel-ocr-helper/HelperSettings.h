#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

// The helper's settings from its environment, each with a default sized for this machine.
namespace OCRHelperSettings {

// OSTREL_OCR_MEMORY_MB: what recognitions in flight may hold at once, in MiB. Default: an
// eighth of the physical memory, at least 256 MiB and at most 1 GiB.
inline constexpr std::string_view workMemoryVariable = "OSTREL_OCR_MEMORY_MB";
std::uint64_t workMemoryBytes();

// OSTREL_OCR_READ_LIMIT_MS: how long a client has to send its whole request frame (and to
// take its reply). Default: 10 s, against well under 1 s for an 80 MB image over a local
// socket.
inline constexpr std::string_view requestReadLimitVariable = "OSTREL_OCR_READ_LIMIT_MS";
inline constexpr std::chrono::milliseconds defaultRequestReadLimit{10'000};
std::chrono::milliseconds requestReadLimit();

// A positive whole number from the variable, nothing when it is unset or anything else.
std::optional<std::int64_t> positiveSetting(std::string_view variable);

}  // namespace OCRHelperSettings
