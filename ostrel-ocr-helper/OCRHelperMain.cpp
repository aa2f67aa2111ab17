#include "OCRHelperMain.h"

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "OCRHelperSocketServer.h"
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
  // Serves until another start takes the socket path over. Then the requests already read are
  // answered, and the process leaves the path, the PID file and the newcomer's socket alone.
  server->waitUntilDisplaced();
  server.reset();
  OCRLog::logger().drain();
  // Abandoned scans may still be ending on the engine's threads: no static destruction.
  std::_Exit(0);
}

}  // namespace OstrelOCRHelperMain
