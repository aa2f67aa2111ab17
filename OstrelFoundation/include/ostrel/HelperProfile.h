#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "ostrel/Channel.h"

namespace ostrel {

// Everything that differs between the two helpers' channel-and-location code.
struct HelperProfile {
  std::string_view helperExecutableName;
  std::int64_t protocolVersion;
  std::string_view helperSubfolder;
  std::string_view socketFileName;
  std::string_view pidFileName;
  std::string_view channelEnvironmentVariable;
  std::array<std::string_view, 3> logFileNames;  // indexed by Channel

  constexpr std::string_view logFileName(Channel channel) const {
    return logFileNames[static_cast<std::size_t>(channel)];
  }
};

}  // namespace ostrel
