/*
 * Connects, sends and receives on Unix sockets without blocking past the caller's budget. Each
 * operation is tried first and waits in poll only when the kernel reports it is not ready, so the
 * budget is consulted just when there is something to wait for. The descriptor passed to the send
 * and receive functions must be non-blocking, as the connecting function makes it; a blocking one
 * would wait inside the system call, out of the budget's reach.
 */
#include "BoundedSocket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace ostrel::ocr::wayland {

namespace {

// Stop requests are noticed at least this often while a wait goes on.
constexpr std::chrono::milliseconds stopCheckInterval{50};

// Waits until `fd` is ready for `events`; false when the budget ran out first.
bool waitReady(int fd, short events, const WindowSystemBudget& budget) {
  while (!budget.spent()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        budget.deadline - ostrel::BootClock::now());
    // With 500 ms left this waits 50, with 20 left it waits 20. Less than a millisecond rounds
    // down to 0 and is raised to 1, so that poll does not spin.
    const auto slice = std::clamp(left, std::chrono::milliseconds(1), stopCheckInterval);
    pollfd entry{fd, events, 0};
    const int ready = ::poll(&entry, 1, static_cast<int>(slice.count()));
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return true;  // the next call reports the error
  }
  return false;
}

OCRErrorCode unavailable() {
  return errorCode(WindowCaptureError::displayUnavailable);
}

}  // namespace

OCRErrorCode budgetSpentError(const WindowSystemBudget& budget) {
  // A stop request wins even when the deadline has passed as well.
  return budget.stop.stop_requested() ? cancellationError() : errorCode(OCRError::timedOut);
}

std::expected<UniqueFd, OCRErrorCode> connectUnixStream(const std::string& path,
                                                        const WindowSystemBudget& budget) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // A path exactly as long as sun_path is refused too, because the copy below needs room for the
  // terminating zero.
  if (path.empty() || path.size() >= sizeof address.sun_path) return std::unexpected(unavailable());
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!socket) return std::unexpected(unavailable());
  if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    if (errno != EAGAIN && errno != EINPROGRESS) return std::unexpected(unavailable());
    if (!waitReady(socket.get(), POLLOUT, budget)) return std::unexpected(budgetSpentError(budget));
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)
      return std::unexpected(unavailable());
  }
  // The kernel supplies these credentials, and they are checked before the socket is handed out,
  // so nothing is sent to another user's process.
  ucred peer{};
  socklen_t length = sizeof peer;
  if (::getsockopt(socket.get(), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 ||
      (peer.uid != ::geteuid() && peer.uid != 0))
    return std::unexpected(unavailable());
  return socket;
}

std::expected<void, OCRErrorCode> sendAll(int fd, std::span<const std::uint8_t> bytes,
                                          const WindowSystemBudget& budget) {
  while (!bytes.empty()) {
    // Without MSG_NOSIGNAL, writing to a closed peer would raise SIGPIPE, which ends the process
    // by default.
    const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent > 0) {
      // The kernel may take only part: of 100 bytes with 60 sent, the last 40 go round again.
      bytes = bytes.subspan(static_cast<std::size_t>(sent));
    } else if (sent < 0 && (errno == EAGAIN || errno == EINTR)) {
      if (!waitReady(fd, POLLOUT, budget)) return std::unexpected(budgetSpentError(budget));
    } else {
      return std::unexpected(errorCode(WindowCaptureError::windowUnavailable));
    }
  }
  return {};
}

std::expected<void, OCRErrorCode> receiveExactly(int fd, std::span<std::uint8_t> bytes,
                                                 const WindowSystemBudget& budget) {
  while (!bytes.empty()) {
    const ssize_t got = ::recv(fd, bytes.data(), bytes.size(), 0);
    // A result of 0 means the peer closed and ends in the error branch below; bytes received
    // before that stay in the buffer.
    if (got > 0) {
      bytes = bytes.subspan(static_cast<std::size_t>(got));
    } else if (got < 0 && (errno == EAGAIN || errno == EINTR)) {
      if (!waitReady(fd, POLLIN, budget)) return std::unexpected(budgetSpentError(budget));
    } else {
      return std::unexpected(errorCode(WindowCaptureError::windowUnavailable));
    }
  }
  return {};
}

}  // namespace ostrel::ocr::wayland
