#include "MainAppPermissionBridge.h"

#include "ChildProcessRun.h"
#include "OstrelPermissionsCore/OstrelPermissionsHelperSupport.h"

namespace MainAppPermissionBridge {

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

void request(ostrel::OwnedThreads& workers, GatePermission permission,
             const HelperLaunchConfig& config, Deliver deliver, std::function<void()> done) {
  runMain<bool>(
      workers, config,
      {std::string(OstrelPermissionsHelperSupport::requestPermissionOption),
       std::string(toString(permission))},
      [](std::string_view) { return std::optional<bool>(true); }, std::move(deliver),
      [done = std::move(done)](std::optional<bool>) { done(); });
}

void ProcessBridge::fetchStatus(const HelperLaunchConfig& config, bool includeScreenProbe,
                                std::function<void(std::optional<ProbeSnapshot>)> done) {
  MainAppPermissionBridge::fetchStatus(workers_, config, includeScreenProbe, deliver_,
                                       std::move(done));
}

void ProcessBridge::request(GatePermission permission, const HelperLaunchConfig& config,
                            std::function<void()> done) {
  MainAppPermissionBridge::request(workers_, permission, config, deliver_, std::move(done));
}

}  // namespace MainAppPermissionBridge
