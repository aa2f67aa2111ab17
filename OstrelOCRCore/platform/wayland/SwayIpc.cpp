/*
 * Exchanges one framed request and reply with sway over a Unix socket. The request is encoded and
 * sent whole; the reply's fixed-size header is then read and checked before its payload. Each step
 * draws on the same budget, and the first failure ends the exchange.
 */
#include "SwayIpc.h"

#include <algorithm>
#include <cstring>

#include "BoundedSocket.h"

namespace ostrel::ocr::wayland {

// The magic takes bytes 0 to 5, the length 6 to 9, the type 10 to 13, and the payload starts at
// 14.
std::vector<std::uint8_t> encodeSwayFrame(std::uint32_t type, std::string_view payload) {
  std::vector<std::uint8_t> frame(swayIpcHeaderSize + payload.size());
  const auto length = static_cast<std::uint32_t>(payload.size());
  std::memcpy(frame.data(), swayIpcMagic.data(), swayIpcMagic.size());
  // Copied bytewise because offset 6 is not aligned for a 32-bit integer.
  std::memcpy(frame.data() + 6, &length, 4);
  std::memcpy(frame.data() + 10, &type, 4);
  std::memcpy(frame.data() + swayIpcHeaderSize, payload.data(), payload.size());
  return frame;
}

std::optional<SwayFrameHeader> decodeSwayHeader(std::span<const std::uint8_t> header) {
  // The exact size is checked first, so the reads at offsets 6 and 10 stay inside the span.
  if (header.size() != swayIpcHeaderSize ||
      std::memcmp(header.data(), swayIpcMagic.data(), swayIpcMagic.size()) != 0)
    return std::nullopt;
  SwayFrameHeader decoded;
  std::memcpy(&decoded.length, header.data() + 6, 4);
  std::memcpy(&decoded.type, header.data() + 10, 4);
  return decoded;
}

std::expected<std::string, OCRErrorCode> swayRequest(const std::string& socketPath,
                                                     SwayMessage type, std::string_view payload,
                                                     const WindowSystemBudget& budget) {
  auto socket = connectUnixStream(socketPath, budget);
  if (!socket) return std::unexpected(socket.error());
  const auto request = static_cast<std::uint32_t>(type);
  if (auto sent = sendAll(socket->get(), encodeSwayFrame(request, payload), budget); !sent)
    return std::unexpected(sent.error());

  std::uint8_t rawHeader[swayIpcHeaderSize];
  if (auto got = receiveExactly(socket->get(), rawHeader, budget); !got)
    return std::unexpected(got.error());
  const auto header = decodeSwayHeader(rawHeader);
  // A reply must repeat the type of its request; another type means the payload is not the one
  // asked for.
  if (!header || header->type != request || header->length > maxSwayReplyBytes)
    return std::unexpected(errorCode(WindowCaptureError::captureFailed));
  // The reply grows with what arrives, in steps, never to the announced length at once: a
  // peer that announces much and sends little costs what it sent.
  constexpr std::size_t step = 64 * 1024;
  std::string reply;
  // An announced length of zero skips the loop and returns an empty string, which is not an error
  // here.
  while (reply.size() < header->length) {
    const std::size_t filled = reply.size();
    // Grows by 64 KiB at first, then doubles, up to the announced length: 200,000 bytes are read
    // in steps ending at 65,536, 131,072 and 200,000. Every step must be filled before the next is
    // allocated.
    reply.resize(std::min<std::size_t>(header->length, filled + std::max(step, filled)));
    if (auto got = receiveExactly(socket->get(),
                                  std::span(reinterpret_cast<std::uint8_t*>(reply.data()) + filled,
                                            reply.size() - filled),
                                  budget);
        !got)
      return std::unexpected(got.error());
  }
  return reply;
}

}  // namespace ostrel::ocr::wayland
