/*
 * Gives the helper tests their waiting, raw socket and framing tools. A test polls for a file or
 * log line, opens a RawConnection, sends bytes built with lengthPrefixed() and uint32BigEndian(),
 * reads until the peer closes and unpacks the reply with frameBody(). The waits use the steady
 * clock, so a change of system time does not stretch or cut them.
 */
#include "HelperProcess.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "TemporaryHome.h"

namespace ostrel::testing {

bool waitForFile(const std::filesystem::path& path, std::chrono::milliseconds timeout) {
  auto giveUp = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < giveUp) {
    std::error_code error;
    // On failure file_size() returns the largest uintmax_t, which is above 0, so a missing file is
    // told apart only by `error`.
    if (std::filesystem::file_size(path, error) > 0 && !error) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

std::optional<std::string> waitForLogLine(const std::filesystem::path& file,
                                          const std::string& fragment,
                                          std::chrono::milliseconds timeout) {
  auto giveUp = std::chrono::steady_clock::now() + timeout;
  // The body runs before the clock is checked, so even a zero timeout reads the log once.
  do {
    std::istringstream lines(readFile(file));
    for (std::string line; std::getline(lines, line);) {
      if (line.find(fragment) != std::string::npos) return line;
    }
    std::this_thread::sleep_for(20ms);
  } while (std::chrono::steady_clock::now() < giveUp);
  return std::nullopt;
}

RawConnection::RawConnection(const std::filesystem::path& socketPath) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
  fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd_);
    // Marks the connection as failed for connected() and keeps the destructor from closing the
    // descriptor twice.
    fd_ = -1;
  }
}

RawConnection::~RawConnection() {
  if (fd_ >= 0) ::close(fd_);
}

bool RawConnection::send(const std::vector<std::uint8_t>& bytes) {
  return OstrelOCRHelperSupport::writeAll(fd_, bytes).has_value();
}

void RawConnection::closeWriting() {
  ::shutdown(fd_, SHUT_WR);
}

std::optional<std::vector<std::uint8_t>> RawConnection::readToEnd(
    std::chrono::milliseconds timeout) {
  std::vector<std::uint8_t> bytes;
  auto giveUp = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Recomputed on each pass, so `timeout` bounds the whole read and not each chunk.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        giveUp - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd wait{fd_, POLLIN, 0};
    if (::poll(&wait, 1, static_cast<int>(left.count())) <= 0) continue;
    std::uint8_t buffer[65536];
    ssize_t got = ::read(fd_, buffer, sizeof buffer);
    // A read error ends the loop like end of stream; an empty result means no byte came.
    if (got <= 0) return bytes;
    bytes.insert(bytes.end(), buffer, buffer + got);
  }
}

std::vector<std::uint8_t> uint32BigEndian(std::uint32_t value) {
  return {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
          static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
}

std::vector<std::uint8_t> lengthPrefixed(std::string_view json) {
  auto bytes = uint32BigEndian(static_cast<std::uint32_t>(json.size()));
  bytes.insert(bytes.end(), json.begin(), json.end());
  return bytes;
}

std::optional<std::string> frameBody(const std::vector<std::uint8_t>& bytes) {
  if (bytes.size() < 4) return std::nullopt;
  // Bytes 00 00 00 0A give length 10, so exactly 14 bytes must be present; a second frame behind
  // the first is refused too.
  std::size_t length = (std::size_t{bytes[0]} << 24) | (std::size_t{bytes[1]} << 16) |
                       (std::size_t{bytes[2]} << 8) | bytes[3];
  if (bytes.size() != length + 4) return std::nullopt;
  return std::string(bytes.begin() + 4, bytes.end());
}

std::vector<std::uint8_t> readBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace ostrel::testing
