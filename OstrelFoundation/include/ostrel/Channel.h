/*
 * Defines the release channels and their mapping to raw strings and folder names.
 */
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "ostrel/RawValue.h"

namespace ostrel {

// The values serve as array indexes, as in HelperProfile::logFileNames, so reordering them means
// reordering those tables.
enum class Channel { development, staging, production };

inline constexpr std::array<Channel, 3> allChannels{Channel::development, Channel::staging,
                                                    Channel::production};

std::string_view toString(Channel channel);
template <>
std::optional<Channel> fromString<Channel>(std::string_view raw);

std::string_view applicationSupportFolderName(Channel channel);
std::string_view logFolderName(Channel channel);

}  // namespace ostrel
