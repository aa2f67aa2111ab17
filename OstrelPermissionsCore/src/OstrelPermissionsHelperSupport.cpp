/*
 * Binds the shared location functions to this helper's profile, so callers name only a channel,
 * and holds the helper's error names, its status command line and the rule for when a poll runs
 * the deeper screen probe.
 */
#include "OstrelPermissionsCore/OstrelPermissionsHelperSupport.h"

#include "ostrel/Locations.h"

namespace OstrelPermissionsHelperSupport {

std::filesystem::path supportDirectory(Channel channel) {
  return ostrel::supportDirectory(profile, channel);
}
std::filesystem::path socketURL(Channel channel) {
  return ostrel::socketURL(profile, channel);
}
std::filesystem::path pidURL(Channel channel) {
  return ostrel::pidURL(profile, channel);
}
std::string_view logFileName(Channel channel) {
  return profile.logFileName(channel);
}

std::string_view toString(HelperError error) {
  switch (error) {
    case HelperError::helperUnavailable: return "helperUnavailable";
    case HelperError::badResponse: return "badResponse";
  }
  // Reached only by a value that is no declared enumerator.
  return "badResponse";
}

std::vector<std::string> permissionStatusCLIArguments(bool includeScreenProbe) {
  std::vector<std::string> arguments{std::string(permissionStatusOption)};
  if (includeScreenProbe) arguments.emplace_back(withScreenProbeOption);
  return arguments;
}

bool shouldIncludeDeepScreenProbe(const ProbeSnapshot& in, std::int64_t pollIndex,
                                  std::int64_t interval) {
  // A grant already seen leaves nothing for the deeper probe to find.
  if (in.screenRecording) return false;
  if (pollIndex == 0) return true;
  // An interval below 1 counts as 1, which keeps the remainder from dividing by zero. With 4,
  // polls 0, 4 and 8 probe deeply.
  const std::int64_t every = interval >= 1 ? interval : 1;
  return pollIndex % every == 0;  // truncating: -4 % 4 == 0, -3 % 4 != 0
}

}  // namespace OstrelPermissionsHelperSupport
