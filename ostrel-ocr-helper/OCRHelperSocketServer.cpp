#include "OCRHelperSocketServer.h"

#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

#include "HelperSettings.h"
#include "OstrelOCRCore/OCRLog.h"
#include "RequestDispatch.h"
#include "RequestFrame.h"
#include "ostrel/PrivateFolder.h"
#include "ostrel/UniqueFd.h"

using namespace OstrelOCRHelperSupport;

namespace {

ProtocolError posixFailure(int code) {
  return ProtocolError{std::nullopt, code ? code : EIO, {}};
}

void logClientError(const std::string& description) {
  OCRLog::info(OCRLog::Category::helper, "ocr helper client error: " + description);
}

Response errorReply(std::string word) {
  return Response{.v = protocolVersion, .ok = false, .error = std::move(word)};
}

// Connections from another user are closed unanswered: the socket's mode already keeps them
// out, this holds even when the folder or socket mode has been loosened.
std::optional<std::string> foreignPeer(int fd) {
  ucred peer{};
  socklen_t length = sizeof peer;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) {
    return std::string("cannot identify peer: ") + std::strerror(errno);
  }
  if (peer.uid != ::geteuid()) {
    return "peer uid " + std::to_string(peer.uid) + " is not the helper's user";
  }
  return std::nullopt;
}

}  // namespace

std::size_t OCRHelperSocketServer::connectionCap(std::uint64_t descriptorLimit) {
  constexpr std::uint64_t fewest = 4;
  const std::uint64_t free = descriptorLimit > reservedDescriptors + fewest
                                 ? descriptorLimit - reservedDescriptors
                                 : fewest;
  return static_cast<std::size_t>(std::min<std::uint64_t>(free, mostConnections));
}

OCRHelperSocketServer::OCRHelperSocketServer(ostrel::Channel channel, RecognitionEngine engine)
    : channel_(channel),
      engine_(std::move(engine)),
      requestReadLimit_(OCRHelperSettings::requestReadLimit()) {}

OCRHelperSocketServer::~OCRHelperSocketServer() {
  if (listenFD_ < 0) return;
  acceptThread_.request_stop();
  ::shutdown(listenFD_, SHUT_RDWR);  // wakes the listener's poll
  if (acceptThread_.joinable()) acceptThread_.join();
  {
    // A connection still reading its request has no request to finish: end its read. The
    // others are answered before their threads end.
    std::lock_guard lock(mutex_);
    for (const auto& [fd, connection] : connections_) {
      if (connection.reading) ::shutdown(fd, SHUT_RDWR);
    }
  }
  connectionThreads_.waitUntilIdle();
  ::close(listenFD_);
}

std::expected<void, ProtocolError> OCRHelperSocketServer::start() {
  const std::filesystem::path path = socketURL(channel_);
  // Another user who can write to the folder could put their own socket in our place: such a
  // folder is refused before anything in it is removed or created.
  if (auto unsafe = ostrel::unsafeFolderReason(path.parent_path())) {
    return std::unexpected(ProtocolError{std::nullopt, EPERM, "unsafe socket folder: " + *unsafe});
  }
  std::error_code ignored;
  std::filesystem::remove(path, ignored);

  ostrel::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) return std::unexpected(posixFailure(errno));

  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string pathText = path.string();
  if (pathText.size() + 1 > maxSocketPathBytes) {
    return std::unexpected(ProtocolError{HelperError::invalidFrame, 0, "socket path too long"});
  }
  std::memcpy(address.sun_path, pathText.c_str(), pathText.size() + 1);

  // The socket file is created owner-only from its first instant, not loosened then tightened.
  const mode_t previousMask = ::umask(0177);
  const int bound = ::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
  const int bindError = errno;
  ::umask(previousMask);
  if (bound != 0) return std::unexpected(posixFailure(bindError));
  ::chmod(pathText.c_str(), 0600);
  struct stat socketFile {};
  if (::stat(pathText.c_str(), &socketFile) == 0) {
    socketDevice_ = socketFile.st_dev;
    socketInode_ = socketFile.st_ino;
  }

  if (::listen(fd.get(), listenBacklog) != 0) return std::unexpected(posixFailure(errno));
  rlimit files{};
  if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY) {
    maxConnections_ = connectionCap(files.rlim_cur);
  }
  socketPath_ = path;
  listenFD_ = fd.release();
  acceptThread_ = std::jthread([this](std::stop_token stop) { acceptClients(stop); });
  return {};
}

void OCRHelperSocketServer::waitUntilDisplaced() {
  std::unique_lock lock(mutex_);
  displacedSignal_.wait(lock, [this] { return displaced_; });
}

bool OCRHelperSocketServer::stillOwnsSocketPath() const {
  struct stat now {};
  if (::stat(socketPath_.c_str(), &now) != 0) return errno != ENOENT && errno != ENOTDIR;
  return now.st_dev == socketDevice_ && now.st_ino == socketInode_;
}

void OCRHelperSocketServer::acceptClients(std::stop_token stop) {
  using Clock = std::chrono::steady_clock;
  auto nextCheck = Clock::now() + ownershipCheckInterval;
  bool failed = false;
  while (!stop.stop_requested()) {
    // Ownership is checked every interval, busy or idle, and after every failed accept.
    if (failed || Clock::now() >= nextCheck) {
      nextCheck = Clock::now() + ownershipCheckInterval;
      if (!stillOwnsSocketPath()) {
        OCRLog::info(OCRLog::Category::helper,
                     "ocr helper displaced socket=" + socketPath_.string());
        std::lock_guard lock(mutex_);
        displaced_ = true;
        displacedSignal_.notify_all();
        return;
      }
    }
    failed = false;
    pollfd listening{.fd = listenFD_, .events = POLLIN, .revents = 0};
    const auto wait =
        std::chrono::duration_cast<std::chrono::milliseconds>(nextCheck - Clock::now());
    if (::poll(&listening, 1, static_cast<int>(std::max<std::int64_t>(wait.count(), 0))) <= 0) {
      continue;
    }
    int client = ::accept4(listenFD_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) {
      if (stop.stop_requested()) return;
      failed = errno != EAGAIN && errno != EINTR && errno != ECONNABORTED;
      // Out of descriptors: back off instead of spinning on a listener that stays readable;
      // the connections already open go on being served meanwhile.
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      continue;
    }
    if (!connectionOpened(client)) {
      ::close(client);
      logClientError("too many connections: " + std::to_string(maxConnections_) +
                     " held, all being answered");
      continue;
    }
    try {
      connectionThreads_.execute([this, client] { serve(client); });
    } catch (...) {
      connectionClosed(client);
      ::close(client);  // no thread to serve it
    }
  }
}

bool OCRHelperSocketServer::connectionOpened(int clientFD) {
  std::lock_guard lock(mutex_);
  std::size_t held = 0;
  int oldestReading = -1;
  std::uint64_t oldestOrder = 0;
  for (const auto& [fd, connection] : connections_) {
    if (connection.evicted) continue;
    ++held;
    if (connection.reading && (oldestReading < 0 || connection.order < oldestOrder)) {
      oldestReading = fd;
      oldestOrder = connection.order;
    }
  }
  if (held >= maxConnections_) {
    // Idle or slow senders give way to the newcomer: the ones being answered never do.
    if (oldestReading < 0) return false;
    connections_[oldestReading].evicted = true;
    ::shutdown(oldestReading, SHUT_RDWR);  // its thread sees the end and closes it
  }
  connections_[clientFD] = Connection{.order = acceptedCount_++};
  return true;
}

void OCRHelperSocketServer::requestRead(int clientFD) {
  std::lock_guard lock(mutex_);
  connections_[clientFD].reading = false;
}

bool OCRHelperSocketServer::wasEvicted(int clientFD) {
  std::lock_guard lock(mutex_);
  auto it = connections_.find(clientFD);
  return it != connections_.end() && it->second.evicted;
}

void OCRHelperSocketServer::connectionClosed(int clientFD) {
  std::lock_guard lock(mutex_);
  connections_.erase(clientFD);
}

void OCRHelperSocketServer::serve(int clientFD) {
  // Forgotten before the descriptor closes, so the number is never shut down after reuse.
  struct Forget {
    OCRHelperSocketServer& server;
    int fd;
    ~Forget() { server.connectionClosed(fd); }
  };
  ostrel::UniqueFd client(clientFD);
  Forget forget{*this, clientFD};
  try {
    if (auto refused = foreignPeer(client.get())) {
      logClientError(*refused);
      return;
    }
    const auto limitText = std::to_string(requestReadLimit_.count()) + " ms";
    auto reply = [&](const Response& response) -> bool {
      auto frame = encodeResponse(response);
      if (!frame) {
        logClientError(localizedDescription(frame.error()));
        return false;
      }
      // A client that does not take its reply in time loses it; the thread does not wait.
      const auto deadline = ostrel::bootDeadlineAfter(requestReadLimit_.count());
      if (auto written = writeAll(client.get(), *frame, deadline); !written) {
        ProtocolError error = written.error();
        if (error.posixError == ETIMEDOUT) error.detail = "reply not taken within " + limitText;
        logClientError(localizedDescription(error));
        return false;
      }
      return true;
    };

    // The whole frame must arrive within the limit: a client that sends nothing, or dribbles,
    // does not hold a connection (and its thread) for longer.
    const auto deadline = ostrel::bootDeadlineAfter(requestReadLimit_.count());
    auto frame = OCRHelperRequestFrame::readRequestFrame(client.get(), deadline);
    if (!frame) {
      if (const auto* refused = std::get_if<OCRHelperRequestFrame::LengthRefused>(&frame.error())) {
        reply(errorReply(std::string(refused->errorWord)));
      } else if (wasEvicted(client.get())) {
        logClientError("closed to make room for a newer connection (" +
                       std::to_string(maxConnections_) + " held at most)");
      } else {
        ProtocolError error = std::get<ProtocolError>(frame.error());
        if (error.posixError == ETIMEDOUT)
          error.detail = "request not complete within " + limitText;
        logClientError(localizedDescription(error));
      }
      return;
    }
    requestRead(client.get());
    reply(process(frame->header, std::move(frame->png)));
  } catch (const std::exception& error) {
    logClientError(error.what());
  } catch (...) {
    logClientError("unexpected failure");
  }
}

OstrelOCRHelperSupport::Response OCRHelperSocketServer::process(
    const OstrelOCRHelperSupport::RequestHeader& header,
    std::optional<std::vector<std::uint8_t>> png) {
  return OCRHelperRequestDispatch::process(engine_, header, std::move(png));
}
