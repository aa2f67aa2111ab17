#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "WaylandSeamTypes.h"
#include "ostrel/UniqueFd.h"

// Unix stream sockets whose every wait ends with the caller's budget: a peer that accepts and
// never answers costs the budget, not a hang.
namespace ostrel::ocr::wayland {

// The error a spent budget gives: cancellation when stop was requested, else timed out.
OCRErrorCode budgetSpentError(const WindowSystemBudget& budget);

// Connects to the socket at `path`. The peer must run as this user or as root: another
// user's socket is not a compositor of ours (displayUnavailable, as for a missing socket).
std::expected<UniqueFd, OCRErrorCode> connectUnixStream(const std::string& path,
                                                        const WindowSystemBudget& budget);
std::expected<void, OCRErrorCode> sendAll(int fd, std::span<const std::uint8_t> bytes,
                                          const WindowSystemBudget& budget);
// Fills `bytes` completely; a peer that closes first is windowUnavailable.
std::expected<void, OCRErrorCode> receiveExactly(int fd, std::span<std::uint8_t> bytes,
                                                 const WindowSystemBudget& budget);

}  // namespace ostrel::ocr::wayland
