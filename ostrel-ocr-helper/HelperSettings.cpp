/*
 * Reads the helper's limits from the environment through one strict parser: a refused value
 * silently gives the default, an oversized one is cut to a cap. Nothing is cached, so each call
 * reads the environment again.
 */
#include "HelperSettings.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <string>

namespace OCRHelperSettings {

namespace {
constexpr std::uint64_t mebibyte = 1024 * 1024;
constexpr std::uint64_t smallestDefaultMemory = 256 * mebibyte;
constexpr std::uint64_t largestDefaultMemory = 1024 * mebibyte;
// 2^30 MiB is 2^50 bytes, so the multiplication by mebibyte cannot wrap around 64 bits.
constexpr std::int64_t mostMemoryMiB = std::int64_t{1} << 30;
}  // namespace

std::optional<std::int64_t> positiveSetting(std::string_view variable) {
  const char* raw = std::getenv(std::string(variable).c_str());
  if (!raw || !*raw) return std::nullopt;
  const std::string_view text(raw);
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Parsing stops at the first non-digit, so "512MB" yields 512 with end short of the text and is
  // refused, as are overflow and zero.
  if (error != std::errc() || end != text.data() + text.size() || value < 1) return std::nullopt;
  return value;
}

std::uint64_t workMemoryBytes() {
  if (auto mib = positiveSetting(workMemoryVariable)) {
    return static_cast<std::uint64_t>(std::min(*mib, mostMemoryMiB)) * mebibyte;
  }
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long pageSize = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return smallestDefaultMemory;
  const std::uint64_t physical =
      static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
  // 4 GiB of memory gives 512 MiB; 16 GiB would give 2 GiB and is held to 1 GiB.
  return std::clamp(physical / 8, smallestDefaultMemory, largestDefaultMemory);
}

std::chrono::milliseconds requestReadLimit() {
  if (auto ms = positiveSetting(requestReadLimitVariable)) {
    // Longer waits are cut to one hour.
    return std::chrono::milliseconds(std::min<std::int64_t>(*ms, 3'600'000));
  }
  return defaultRequestReadLimit;
}

}  // namespace OCRHelperSettings
