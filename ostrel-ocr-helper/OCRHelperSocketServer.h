#pragma once

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "OstrelOCRCore/OstrelOCRHelperSupport.h"
#include "OstrelOCRCore/WireProtocol.h"
#include "RecognitionEngine.h"
#include "RequestFrame.h"
#include "ostrel/OwnedThreads.h"

// The OCR helper's listener: one Unix-domain socket per channel, one request per connection,
// each connection served on a thread the server owns and joins before it goes.
class OCRHelperSocketServer {
 public:
  static constexpr std::int64_t maxHeaderLength = OCRHelperRequestFrame::maxHeaderLength;
  static constexpr std::int64_t maxPNGLength = OCRHelperRequestFrame::maxPNGLength;
  static constexpr std::size_t maxSocketPathBytes = 104;  // with the terminating NUL
  static constexpr int listenBacklog = 8;
  // How often the listener checks that its socket path still names its own socket.
  static constexpr std::chrono::milliseconds ownershipCheckInterval{1000};
  // Descriptors kept free of connections for the process's own files, logs and engine.
  static constexpr std::uint64_t reservedDescriptors = 32;
  // Connections held at once never exceed this, whatever the descriptor limit: each has a
  // thread.
  static constexpr std::size_t mostConnections = 256;

  // Connections held at once under a limit of `descriptorLimit` open descriptors.
  static std::size_t connectionCap(std::uint64_t descriptorLimit);

  explicit OCRHelperSocketServer(ostrel::Channel channel,
                                 RecognitionEngine engine = focusedWindowOCREngine());
  // Stops accepting, closes the connections whose request has not fully arrived, lets the
  // others finish their reply, and joins every thread. Removes nothing from the file system.
  ~OCRHelperSocketServer();
  OCRHelperSocketServer(const OCRHelperSocketServer&) = delete;
  OCRHelperSocketServer& operator=(const OCRHelperSocketServer&) = delete;

  // Binds and listens, then accepts on a thread of its own. On failure nothing is listening.
  // A socket folder that is not this user's alone (owner, modes, the folders above) is
  // refused before anything in it is touched.
  std::expected<void, OstrelOCRHelperSupport::ProtocolError> start();

  // Blocks until another process has taken the socket path over (it no longer names the
  // socket this server bound); the server has then stopped accepting.
  void waitUntilDisplaced();

  // Turns one decoded request into its reply; never fails.
  OstrelOCRHelperSupport::Response process(const OstrelOCRHelperSupport::RequestHeader& header,
                                           std::optional<std::vector<std::uint8_t>> png);

 private:
  struct Connection {
    std::uint64_t order = 0;  // when it was accepted, among all connections
    bool reading = true;      // its request has not fully arrived
    bool evicted = false;     // closed to make room for a newer one
  };

  void acceptClients(std::stop_token stop);
  bool stillOwnsSocketPath() const;
  void serve(int clientFD);
  // Records a new connection; when the cap is reached, the oldest one still sending its
  // request is closed to make room. False when every held connection is being answered.
  bool connectionOpened(int clientFD);
  void requestRead(int clientFD);
  bool wasEvicted(int clientFD);
  void connectionClosed(int clientFD);

  ostrel::Channel channel_;
  RecognitionEngine engine_;
  std::filesystem::path socketPath_;
  int listenFD_ = -1;
  // The socket file as bound: what "still ours" means.
  dev_t socketDevice_ = 0;
  ino_t socketInode_ = 0;

  // How long a client has to send its whole request (and to take its reply).
  std::chrono::milliseconds requestReadLimit_;
  std::size_t maxConnections_ = mostConnections;

  std::mutex mutex_;
  std::condition_variable displacedSignal_;
  bool displaced_ = false;
  std::map<int, Connection> connections_;
  std::uint64_t acceptedCount_ = 0;

  ostrel::OwnedThreads connectionThreads_;
  std::jthread acceptThread_;
};
