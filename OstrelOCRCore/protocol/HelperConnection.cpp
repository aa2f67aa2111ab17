#include "OstrelOCRCore/HelperConnection.h"

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "ostrel/UniqueFd.h"

namespace OstrelOCRHelperSupport {

namespace {

// Largest reply a client reads: the helper's are far smaller (8000 characters and their
// rectangles).
constexpr std::int64_t maxReplyBytes = 64 * 1024 * 1024;

ProtocolError failure(HelperError kind, std::string detail) {
  return {kind, 0, std::move(detail)};
}

bool isTimeout(const ProtocolError& error) {
  return !error.helperError && error.posixError == ETIMEDOUT;
}

ProtocolError timedOutOr(const ProtocolError& error) {
  if (isTimeout(error)) return failure(HelperError::connectionClosed, "no reply in time");
  return error;
}

// Connects within the deadline: a listener whose queue is full is waited for, not forever.
ProtocolResult<void> connectWithin(int fd, const sockaddr_un& address, const std::string& path,
                                   const IoDeadline& deadline) {
  if (deadline) {
    // A blocking connect on a local socket waits for room in the listener's queue at most
    // this long.
    const auto left =
        std::max(std::chrono::ceil<std::chrono::microseconds>(*deadline - ostrel::BootClock::now()),
                 std::chrono::microseconds(1));
    timeval limit{};
    limit.tv_sec = static_cast<time_t>(left.count() / 1'000'000);
    limit.tv_usec = static_cast<suseconds_t>(left.count() % 1'000'000);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  }
  int connected = 0;
  do {
    connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  } while (connected != 0 && errno == EINTR);
  if (connected == 0) return {};
  const int error = errno;
  if (error == EAGAIN || error == EINPROGRESS) {
    return std::unexpected(
        failure(HelperError::helperUnavailable, path + ": not accepting connections in time"));
  }
  return std::unexpected(
      failure(HelperError::helperUnavailable, path + ": " + std::strerror(error)));
}

// The helper runs as this user. Whoever else holds the socket (another user who could create
// it in a loosened folder) is not our helper: nothing is sent to it.
ProtocolResult<void> checkPeer(int fd, const std::string& path) {
  ucred peer{};
  socklen_t length = sizeof peer;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) {
    return std::unexpected(failure(HelperError::helperUnavailable,
                                   path + ": cannot identify its owner: " + std::strerror(errno)));
  }
  if (peer.uid != ::geteuid()) {
    return std::unexpected(failure(HelperError::helperUnavailable,
                                   path + " is served by uid " + std::to_string(peer.uid) +
                                       ", not by this user (uid " + std::to_string(::geteuid()) +
                                       "); refusing to send it anything"));
  }
  return {};
}

}  // namespace

ProtocolResult<Response> exchange(const std::filesystem::path& socketPath,
                                  const RequestHeader& header,
                                  std::optional<std::span<const std::uint8_t>> png,
                                  std::optional<std::chrono::milliseconds> timeout) {
  // One deadline for the whole exchange: connecting, sending and the reply.
  IoDeadline deadline;
  if (timeout) deadline = ostrel::bootDeadlineAfter(std::max<std::int64_t>(timeout->count(), 1));

  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = socketPath.string();
  if (path.size() >= sizeof(address.sun_path)) {
    return std::unexpected(failure(HelperError::helperUnavailable, "socket path too long"));
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  ostrel::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) return std::unexpected(failure(HelperError::helperUnavailable, std::strerror(errno)));
  // The frame is ready before connecting: the helper's time for reading it starts then.
  auto frame = encodeFrame(header, png);
  if (!frame) return std::unexpected(frame.error());
  if (auto connected = connectWithin(fd.get(), address, path, deadline); !connected) {
    return std::unexpected(connected.error());
  }
  if (auto trusted = checkPeer(fd.get(), path); !trusted) return std::unexpected(trusted.error());
  if (auto sent = writeAll(fd.get(), *frame, deadline); !sent) {
    const std::string why =
        isTimeout(sent.error()) ? "request not taken in time" : localizedDescription(sent.error());
    return std::unexpected(failure(HelperError::helperUnavailable, why));
  }

  auto length = readUInt32(fd.get(), deadline);
  if (!length) return std::unexpected(timedOutOr(length.error()));
  if (*length < 2 || *length > maxReplyBytes) {
    return std::unexpected(
        failure(HelperError::badResponse, "reply length " + std::to_string(*length)));
  }
  auto body = readExact(fd.get(), *length, deadline);
  if (!body) return std::unexpected(timedOutOr(body.error()));
  return decodeResponse(
      std::string_view(reinterpret_cast<const char*>(body->data()), body->size()));
}

}  // namespace OstrelOCRHelperSupport
