#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

#include "OstrelOCRCore/WireProtocol.h"

namespace OstrelOCRHelperSupport {

// One exchange with a running helper: connect to `socketPath`, send `header` (and the PNG),
// read the response. Not reachable => helperUnavailable; a reply that is not a response
// frame => badResponse; no reply before `timeout` => connectionClosed.
ProtocolResult<Response> exchange(const std::filesystem::path& socketPath,
                                  const RequestHeader& header,
                                  std::optional<std::span<const std::uint8_t>> png = std::nullopt,
                                  std::optional<std::chrono::milliseconds> timeout = std::nullopt);

}  // namespace OstrelOCRHelperSupport
