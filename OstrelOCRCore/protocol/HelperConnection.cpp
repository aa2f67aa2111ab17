#include "OstrelOCRCore/HelperConnection.h"

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>

#include <cerrno>
#include <cstring>

#include "ostrel/UniqueFd.h"

namespace OstrelOCRHelperSupport {

namespace {

ProtocolError failure(HelperError kind, std::string detail) {
  return {kind, 0, std::move(detail)};
}

// Bounds every later read and write on the socket; a read that times out fails with EAGAIN.
void setTimeouts(int fd, std::chrono::milliseconds timeout) {
  timeval limit{};
  limit.tv_sec = static_cast<time_t>(timeout.count() / 1000);
  limit.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
  if (limit.tv_sec == 0 && limit.tv_usec == 0) limit.tv_usec = 1000;
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

ProtocolError timedOutOr(const ProtocolError& error) {
  if (error.posixError == EAGAIN || error.posixError == EWOULDBLOCK) {
    return failure(HelperError::connectionClosed, "no reply in time");
  }
  return error;
}

}  // namespace

ProtocolResult<Response> exchange(const std::filesystem::path& socketPath,
                                  const RequestHeader& header,
                                  std::optional<std::span<const std::uint8_t>> png,
                                  std::optional<std::chrono::milliseconds> timeout) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = socketPath.string();
  if (path.size() >= sizeof(address.sun_path)) {
    return std::unexpected(failure(HelperError::helperUnavailable, "socket path too long"));
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  ostrel::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) return std::unexpected(failure(HelperError::helperUnavailable, std::strerror(errno)));
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    return std::unexpected(
        failure(HelperError::helperUnavailable, path + ": " + std::strerror(errno)));
  }
  if (timeout) setTimeouts(fd.get(), *timeout);

  auto frame = encodeFrame(header, png);
  if (!frame) return std::unexpected(frame.error());
  if (auto sent = writeAll(fd.get(), *frame); !sent) {
    return std::unexpected(
        failure(HelperError::helperUnavailable, localizedDescription(sent.error())));
  }

  auto length = readUInt32(fd.get());
  if (!length) return std::unexpected(timedOutOr(length.error()));
  if (*length < 2 || *length > 64 * 1024 * 1024) {
    return std::unexpected(
        failure(HelperError::badResponse, "reply length " + std::to_string(*length)));
  }
  auto body = readExact(fd.get(), *length);
  if (!body) return std::unexpected(timedOutOr(body.error()));
  return decodeResponse(
      std::string_view(reinterpret_cast<const char*>(body->data()), body->size()));
}

}  // namespace OstrelOCRHelperSupport
