#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <optional>
#include <thread>
#include <vector>

#include "OstrelOCRCore/OstrelOCRHelperSupport.h"
#include "OstrelOCRCore/WireProtocol.h"
#include "RecognitionEngine.h"

// The OCR helper's listener: one Unix-domain socket per channel, one request per connection,
// each connection served on its own thread.
class OCRHelperSocketServer {
 public:
  static constexpr std::int64_t maxHeaderLength = 999'999;
  static constexpr std::int64_t maxPNGLength = 79'999'999;
  static constexpr std::size_t maxSocketPathBytes = 104;  // with the terminating NUL
  static constexpr int listenBacklog = 8;

  explicit OCRHelperSocketServer(ostrel::Channel channel,
                                 RecognitionEngine engine = focusedWindowOCREngine());
  ~OCRHelperSocketServer();
  OCRHelperSocketServer(const OCRHelperSocketServer&) = delete;
  OCRHelperSocketServer& operator=(const OCRHelperSocketServer&) = delete;

  // Binds and listens, then accepts on a thread of its own. On failure nothing is listening.
  std::expected<void, OstrelOCRHelperSupport::ProtocolError> start();

  // Turns one decoded request into its reply; never fails.
  OstrelOCRHelperSupport::Response process(const OstrelOCRHelperSupport::RequestHeader& header,
                                           std::optional<std::vector<std::uint8_t>> png);

 private:
  void acceptClients(std::stop_token stop);
  void serve(int clientFD);

  ostrel::Channel channel_;
  RecognitionEngine engine_;
  int listenFD_ = -1;
  std::jthread acceptThread_;
};
