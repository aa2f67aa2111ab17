#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "WaylandSeamTypes.h"

// sway's IPC: a Unix socket carrying framed JSON. A frame is the magic "i3-ipc", the payload's
// length and the message type (both 32-bit, in the host's byte order), then the payload.
namespace ostrel::ocr::wayland {

enum class SwayMessage : std::uint32_t { runCommand = 0, getOutputs = 3, getTree = 4 };

inline constexpr std::string_view swayIpcMagic = "i3-ipc";
inline constexpr std::size_t swayIpcHeaderSize = 14;
// A reply larger than this is no tree we can use; it is refused before it is read.
inline constexpr std::uint32_t maxSwayReplyBytes = 32u << 20;

std::vector<std::uint8_t> encodeSwayFrame(std::uint32_t type, std::string_view payload);
struct SwayFrameHeader {
  std::uint32_t length = 0;
  std::uint32_t type = 0;
};
// Nothing when the magic is wrong.
std::optional<SwayFrameHeader> decodeSwayHeader(std::span<const std::uint8_t> header);

// One request on a connection of its own; the reply's payload. A missing or foreign socket is
// displayUnavailable, a garbled or outsized reply captureFailed, a spent budget timedOut.
std::expected<std::string, OCRErrorCode> swayRequest(const std::string& socketPath,
                                                     SwayMessage type, std::string_view payload,
                                                     const WindowSystemBudget& budget);

}  // namespace ostrel::ocr::wayland
