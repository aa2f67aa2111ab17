#include "OCRHelperMain.h"

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "OCRHelperSocketServer.h"
#include "OstrelOCRCore/HelperConnection.h"
#include "OstrelOCRCore/OCRLog.h"
#include "ostrel/AtomicFile.h"

namespace OstrelOCRHelperMain {

using ostrel::Channel;

Channel parseChannel(std::span<const std::string> arguments) {
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (arguments[i] != "--channel") continue;
    if (i + 1 < arguments.size()) {
      if (auto channel = ostrel::fromString<Channel>(arguments[i + 1])) return *channel;
    }
    break;  // only the first "--channel" counts
  }
  const char* variable =
      std::getenv(std::string(OstrelOCRHelperSupport::profile.channelEnvironmentVariable).c_str());
  const std::string value = variable ? variable : "";
  if (value == "production") return Channel::production;
  if (value == "staging") return Channel::staging;
  return Channel::development;
}

void raiseDescriptorLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &limit);
}

bool anotherHelperAnswers(Channel channel) {
  using namespace OstrelOCRHelperSupport;
  auto reply = exchange(socketURL(channel), RequestHeader{.v = protocolVersion, .cmd = "ping"},
                        std::nullopt, std::chrono::seconds(3));
  return reply && reply->ok;
}

void writePID(Channel channel) {
  ostrel::writeFileAtomically(OstrelOCRHelperSupport::pidURL(channel),
                              std::to_string(::getpid()) + "\n");
}

void main(std::span<const std::string> arguments, RecognitionEngine engine) {
  const Channel channel = parseChannel(arguments);
  OCRLog::setLogFolderName(std::string(ostrel::logFolderName(channel)));
  OCRLog::setLogFileName(std::string(OstrelOCRHelperSupport::logFileName(channel)));
  OCRLog::info(OCRLog::Category::helper,
               "ocr helper starting channel=" + std::string(toString(channel)) +
                   " pid=" + std::to_string(::getpid()));

  ::signal(SIGHUP, SIG_IGN);
  ::signal(SIGPIPE, SIG_IGN);
  raiseDescriptorLimit();

  engine.startPrewarming();

  auto server = std::make_unique<OCRHelperSocketServer>(channel, std::move(engine));
  if (auto started = server->start(); !started) {
    OCRLog::error(OCRLog::Category::helper,
                  "ocr helper failed to bind socket: " + localizedDescription(started.error()));
    OCRLog::logger().drain();
    // Nothing else is cleaned up: the warm-up may still be running on its own thread.
    std::_Exit(1);
  }
  writePID(channel);
  OCRLog::info(OCRLog::Category::helper, "ocr helper listening socket=" +
                                             OstrelOCRHelperSupport::socketURL(channel).string());
  // Serves until the socket path no longer names its socket. Then the requests already read
  // are answered, and the process leaves the path and the PID file alone.
  server->waitUntilDisplaced();
  // Another helper took the path over: it serves the channel now. Anything else (the file
  // removed, or something that does not answer in its place) leaves the channel without a
  // helper: a failure status has the service manager start one again.
  const bool displaced = anotherHelperAnswers(channel);
  if (!displaced) {
    OCRLog::error(
        OCRLog::Category::helper,
        "ocr helper lost its socket socket=" + OstrelOCRHelperSupport::socketURL(channel).string() +
            " status=" + std::to_string(lostSocketStatus));
  }
  server.reset();
  OCRLog::logger().drain();
  // Abandoned scans may still be ending on the engine's threads: no static destruction.
  std::_Exit(displaced ? 0 : lostSocketStatus);
}

}  // namespace OstrelOCRHelperMain
