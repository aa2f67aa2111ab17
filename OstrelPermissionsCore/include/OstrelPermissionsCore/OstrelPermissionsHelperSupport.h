#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "OstrelPermissionsCore/ProbeSnapshot.h"
#include "ostrel/Channel.h"
#include "ostrel/HelperProfile.h"

// The permissions helper's channel-dependent names and locations, and its status contract
// with the main application's executable.
namespace OstrelPermissionsHelperSupport {

using ostrel::Channel;

inline constexpr ostrel::HelperProfile profile{
    .helperExecutableName = "OstrelPermissionsHelper",
    .protocolVersion = 1,
    .helperSubfolder = "PermissionsHelper",
    .socketFileName = "permissions-helper.sock",
    .pidFileName = "permissions-helper.pid",
    .channelEnvironmentVariable = "OSTREL_PERMISSIONS_HELPER_CHANNEL",
    .logFileNames = {"ostrel-dev-permissions-helper.log", "ostrel-staging-permissions-helper.log",
                     "ostrel-permissions-helper.log"},
};

inline constexpr std::string_view helperExecutableName = profile.helperExecutableName;
inline constexpr std::int64_t protocolVersion = profile.protocolVersion;

std::filesystem::path supportDirectory(Channel channel);
std::filesystem::path socketURL(Channel channel);
std::filesystem::path pidURL(Channel channel);
std::string_view logFileName(Channel channel);

enum class HelperError { helperUnavailable, badResponse };
std::string_view toString(HelperError error);

// Polls between two deep screen-recording probes while the grant is not yet visible.
inline constexpr std::int64_t deepScreenProbePollInterval = 4;

inline constexpr std::string_view permissionStatusOption = "--permission-status";
inline constexpr std::string_view withScreenProbeOption = "--with-screen-probe";
inline constexpr std::string_view requestPermissionOption = "--request-permission";
inline constexpr std::string_view fromPermissionsHelperOption = "--from-permissions-helper";

// The arguments after the executable path for a status command.
std::vector<std::string> permissionStatusCLIArguments(bool includeScreenProbe);

bool shouldIncludeDeepScreenProbe(const ProbeSnapshot& in, std::int64_t pollIndex,
                                  std::int64_t interval);

}  // namespace OstrelPermissionsHelperSupport
