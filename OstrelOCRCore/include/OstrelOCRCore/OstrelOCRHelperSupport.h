/*
 * Keeps the helper's fixed names and its protocol version in one compile-time profile. The
 * constants after it are read from that profile, while the functions take a channel and give the
 * folder, socket, pid file and log name that belong to it.
 */
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "ostrel/Channel.h"
#include "ostrel/HelperProfile.h"

// The OCR helper's channel-dependent names and locations.
namespace OstrelOCRHelperSupport {

using ostrel::Channel;

inline constexpr ostrel::HelperProfile profile{
    .helperExecutableName = "OstrelOCRHelper",
    .protocolVersion = 2,
    .helperSubfolder = "OCRHelper",
    .socketFileName = "ocr-helper.sock",
    .pidFileName = "ocr-helper.pid",
    .channelEnvironmentVariable = "OSTREL_OCR_HELPER_CHANNEL",
    .logFileNames = {"ostrel-dev-ocr-helper.log", "ostrel-staging-ocr-helper.log",
                     "ostrel-ocr-helper.log"},
};

// Taken from the profile rather than written again, so the two cannot drift apart.
inline constexpr std::string_view helperExecutableName = profile.helperExecutableName;
inline constexpr std::int64_t protocolVersion = profile.protocolVersion;

std::filesystem::path supportDirectory(Channel channel);
std::filesystem::path socketURL(Channel channel);
std::filesystem::path pidURL(Channel channel);
std::string_view logFileName(Channel channel);

}  // namespace OstrelOCRHelperSupport
