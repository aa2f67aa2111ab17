/*
 * Names the helper's directory, socket, process id file and log for a channel by applying this
 * helper's profile to the shared location functions.
 */
#include "OstrelOCRCore/OstrelOCRHelperSupport.h"

#include "ostrel/Locations.h"

namespace OstrelOCRHelperSupport {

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

}  // namespace OstrelOCRHelperSupport
