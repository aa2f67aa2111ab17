/*
 * Keeps the strings of each channel in one table, which the lookups index by enumerator and
 * fromString searches by raw value.
 */
#include "ostrel/Channel.h"

namespace ostrel {

namespace {
struct ChannelNames {
  std::string_view raw;
  std::string_view supportFolder;
  std::string_view logFolder;
};

// Rows must follow the order of the enumerators: staging has value 1 and so reads the second row.
constexpr std::array<ChannelNames, 3> names{{
    {"development", "ostrel-dev", "Ostrel Dev"},
    {"staging", "ostrel-staging", "Ostrel Staging"},
    {"production", "ostrel", "Ostrel"},
}};

const ChannelNames& namesOf(Channel channel) {
  return names[static_cast<size_t>(channel)];
}
}  // namespace

std::string_view toString(Channel channel) {
  return namesOf(channel).raw;
}

template <>
std::optional<Channel> fromString<Channel>(std::string_view raw) {
  for (Channel channel : allChannels) {
    // The comparison is exact, so "staging" matches but "Staging" ends in nullopt.
    if (namesOf(channel).raw == raw) return channel;
  }
  return std::nullopt;
}

std::string_view applicationSupportFolderName(Channel channel) {
  return namesOf(channel).supportFolder;
}

std::string_view logFolderName(Channel channel) {
  return namesOf(channel).logFolder;
}

}  // namespace ostrel
