#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "SessionBus.h"

// The desktop portal's screenshot (org.freedesktop.portal.Screenshot), asked without any
// dialog. Before it takes a non-interactive shot the portal reads its permission store, and
// asks its user when the store does not already grant the caller; unsandboxed programs are
// known there by the empty application ID.
namespace ostrel::desktop::bus {

// The portal is there and offers screenshots.
std::expected<bool, Failure> screenshotPortalOffered(sd_bus* bus, const Budget& budget);
// What the permission store says of screenshots by unsandboxed programs (the empty ID):
// granted ("yes"), notGranted ("no", or not asked yet), or noStore (the session runs none).
enum class ScreenshotGrant { granted, notGranted, noStore };
std::expected<ScreenshotGrant, Failure> screenshotGrant(sd_bus* bus, const Budget& budget);

// The portal's answer: 0 success (with the image's URI), 1 cancelled by its user, 2 refused
// or ended otherwise.
struct ScreenshotAnswer {
  std::uint32_t response = 2;
  std::optional<std::string> uri;
};
// Asks for a non-interactive screenshot and waits for the answer. Only the Response signal of
// this request, from the portal that took it, counts. A request still open when the budget
// ends is withdrawn (its dialog closes).
std::expected<ScreenshotAnswer, Failure> requestScreenshot(sd_bus* bus, const Budget& budget);

// The bytes of the portal's image file, which is then removed: it holds the whole screen and
// is of no use afterwards. Only a regular file of at most `maxBytes`, not reached through a
// symbolic link, is read, and only a file of this user is removed.
std::optional<std::vector<std::uint8_t>> takeScreenshotFile(std::string_view uri,
                                                            std::size_t maxBytes);

// The local path of a "file://" URI, with %XX escapes decoded; nothing for other URIs.
std::optional<std::string> localPathOfFileURI(std::string_view uri);

}  // namespace ostrel::desktop::bus
