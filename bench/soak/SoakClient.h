#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "OstrelOCRCore/WireProtocol.h"

// The kinds of client the soak plays against one helper. Each call ends its connection before
// it returns; none throws.
namespace soak {

using Bytes = std::vector<std::uint8_t>;

Bytes readFile(const std::filesystem::path& path);
// A request frame: header JSON and, when given, the image part.
Bytes frame(const std::string& headerJSON, const std::optional<Bytes>& png = std::nullopt);

// A recognition; the round trip in milliseconds, or nothing when it failed.
std::optional<double> recognize(const std::filesystem::path& socket, const Bytes& png,
                                std::int64_t timeoutMs, double scale);
// A ping; the round trip in milliseconds, or nothing when it failed.
std::optional<double> ping(const std::filesystem::path& socket);
// Writes raw bytes, then reads until the helper closes (or 30 s pass).
void sendRaw(const std::filesystem::path& socket, const Bytes& bytes);
// Announces an image of `announcedBytes`, sends `sentBytes` of it, waits, then leaves.
void stall(const std::filesystem::path& socket, std::int64_t announcedBytes, std::int64_t sentBytes,
           std::chrono::milliseconds hold);
// A client process killed while its request is being served.
void killedMidRequest(const std::filesystem::path& socket, const Bytes& request,
                      std::chrono::milliseconds after);

// The malformed frames every round sends, each a known refusal or close.
std::vector<Bytes> malformedFrames();
// Files of under 50 bytes that announce a 2 GiB ancillary chunk, of every kind libpng would
// take memory for.
std::vector<Bytes> hostilePNGs();

}  // namespace soak
