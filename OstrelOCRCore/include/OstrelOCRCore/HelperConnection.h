#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

#include "OstrelOCRCore/WireProtocol.h"

namespace OstrelOCRHelperSupport {

// One exchange with a running helper: connect to `socketPath`, check that the process
// serving it runs as this user, send `header` (and the PNG), read the response; connecting,
// sending and reading all end by one deadline `timeout` from now. Not reachable, not accepting,
// not taking the request in time, or served by another user (then nothing is sent) =>
// helperUnavailable; a reply that is not a response frame => badResponse; no complete reply
// by the deadline => connectionClosed.
ProtocolResult<Response> exchange(const std::filesystem::path& socketPath,
                                  const RequestHeader& header,
                                  std::optional<std::span<const std::uint8_t>> png = std::nullopt,
                                  std::optional<std::chrono::milliseconds> timeout = std::nullopt);

}  // namespace OstrelOCRHelperSupport
