/*
 * Turns the onboarding's status and grant calls into child runs, and the children's output into
 * results. fetchStatus supplies arguments and a decoder and leaves the run to runMain; request
 * takes the same steps itself, because it reads standard error and answers with a text. Both check
 * the executable first, then work on a worker thread, and send every outcome, early failures
 * included, through deliver. ProcessBridge only adds the threads and the deliver function that its
 * calls share.
 */
#include "MainAppPermissionBridge.h"

#include "ChildProcessRun.h"
#include "OstrelPermissionsCore/OstrelPermissionsHelperSupport.h"

namespace MainAppPermissionBridge {

// The result is a view into output, so the caller's text must outlive it. For "\n\nabc\nrest" the
// first two pieces are empty, start moves to 2, the next line feed is at 5, and the three
// characters "abc" are returned.
std::string_view firstOutputPiece(std::string_view output) {
  std::size_t start = 0;
  while (start < output.size()) {
    const auto end = output.find('\n', start);
    const auto piece = output.substr(start, end == std::string_view::npos ? end : end - start);
    if (!piece.empty()) return piece;
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return output.substr(0, 0);
}

namespace detail {

void onWorker(ostrel::OwnedThreads& workers, std::function<void(std::stop_token)> work,
              const std::function<void()>& failed) {
  try {
    // work may already be moved from when start throws, so failed has to carry everything it needs
    // to answer by itself.
    workers.start(std::move(work));
  } catch (...) {
    failed();
  }
}

std::optional<std::string> runChild(const std::string& executable,
                                    const std::vector<std::string>& arguments,
                                    std::chrono::milliseconds timeLimit, std::stop_token stop) {
  return ChildProcessRun::runToEnd(executable, arguments, timeLimit, std::move(stop));
}

std::optional<std::string> runChildForErrors(const std::string& executable,
                                             const std::vector<std::string>& arguments,
                                             std::chrono::milliseconds timeLimit,
                                             std::stop_token stop) {
  return ChildProcessRun::runToEndForErrors(executable, arguments, timeLimit, std::move(stop));
}

bool isRunnable(const std::string& executable) {
  return ChildProcessRun::isExecutableFile(executable);
}

}  // namespace detail

void fetchStatus(ostrel::OwnedThreads& workers, const HelperLaunchConfig& config,
                 bool includeScreenProbe, Deliver deliver,
                 std::function<void(std::optional<ProbeSnapshot>)> done) {
  runMain<ProbeSnapshot>(
      workers, config,
      OstrelPermissionsHelperSupport::permissionStatusCLIArguments(includeScreenProbe),
      [](std::string_view piece) {
        return OstrelPermissionsHelperSupport::decodeProbeSnapshot(piece);
      },
      std::move(deliver), std::move(done));
}

// The prefix goes before the length is checked, so the limit applies to the remaining text:
// "Ostrel: denied\nmore" gives "denied". The limit counts bytes, not characters.
std::string grantReason(std::string_view standardError) {
  std::string_view line = firstOutputPiece(standardError);
  constexpr std::string_view prefix = "Ostrel: ";
  if (line.starts_with(prefix)) line.remove_prefix(prefix.size());
  if (line.size() > grantReasonLength) {
    line = line.substr(0, grantReasonLength);
    // Not inside a UTF-8 sequence.
    while (!line.empty() && (static_cast<unsigned char>(line.back()) & 0xC0) == 0x80) {
      line.remove_suffix(1);
    }
    // A lead byte left without its continuation bytes goes too. With 299 ASCII bytes followed by a
    // two-byte character, the cut keeps only that character's lead byte, and this step leaves 299
    // bytes.
    if (!line.empty() && static_cast<unsigned char>(line.back()) >= 0xC0) line.remove_suffix(1);
  }
  std::string reason;
  // The unsigned cast matters: where char is signed, UTF-8 bytes from 0x80 up would be negative
  // and turn into spaces.
  for (const char c : line) {
    // Nothing that could move the text around: control characters become spaces.
    reason.push_back(static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? ' ' : c);
  }
  return reason;
}

void request(ostrel::OwnedThreads& workers, GatePermission permission,
             const HelperLaunchConfig& config, Deliver deliver,
             std::function<void(std::string reason)> done) {
  // An empty reason covers a child that said nothing, one that could not run and one that was
  // stopped, so the caller must fetch the status to learn whether the grant took.
  auto answer = [deliver, done = std::move(done)](std::string reason) {
    deliver([done, reason = std::move(reason)] { done(reason); });
  };
  if (!detail::isRunnable(config.mainExecutablePath)) {
    answer({});
    return;
  }
  // The worker gets its own copies of the path and arguments, because config is a reference that
  // may be gone before the child ends.
  detail::onWorker(
      workers,
      [executable = config.mainExecutablePath,
       arguments =
           std::vector<std::string>{
               std::string(OstrelPermissionsHelperSupport::requestPermissionOption),
               std::string(toString(permission))},
       answer](std::stop_token stop) {
        std::string reason;
        // Exceptions end here so that the answer below is still sent; without it the caller would
        // wait forever.
        try {
          if (const auto errors =
                  detail::runChildForErrors(executable, arguments, childTimeLimit, stop)) {
            reason = grantReason(*errors);
          }
        } catch (...) {
          reason.clear();
        }
        answer(std::move(reason));
      },
      [answer] { answer({}); });
}

void ProcessBridge::fetchStatus(const HelperLaunchConfig& config, bool includeScreenProbe,
                                std::function<void(std::optional<ProbeSnapshot>)> done) {
  // The namespace has to be spelled out, since the plain name would find this class's own method.
  MainAppPermissionBridge::fetchStatus(workers_, config, includeScreenProbe, deliver_,
                                       std::move(done));
}

void ProcessBridge::request(GatePermission permission, const HelperLaunchConfig& config,
                            std::function<void(std::string reason)> done) {
  MainAppPermissionBridge::request(workers_, permission, config, deliver_, std::move(done));
}

}  // namespace MainAppPermissionBridge
