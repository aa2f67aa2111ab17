#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "OnboardingServices.h"
#include "OstrelPermissionsCore/GatePermission.h"
#include "OstrelPermissionsCore/HelperLaunchConfig.h"
#include "OstrelPermissionsCore/ProbeSnapshot.h"
#include "ostrel/OwnedThreads.h"

// Runs the main application's executable with the status and request commands. Each call
// starts one child on a worker thread of the given owner, reads its output to the end, reaps it
// and hands the result to `deliver`, which runs it on the caller's thread. Nothing here blocks
// the caller and nothing is logged; every failure arrives as an absent result. When the owner
// stops its workers, a running child is killed and its call answers with no result.
namespace MainAppPermissionBridge {

using OstrelPermissionsHelperSupport::ProbeSnapshot;

// Runs a job on the thread that started the call.
using Deliver = std::function<void(std::function<void()>)>;

// A child still running after this long is killed and counts as one that failed to start.
inline constexpr std::chrono::milliseconds childTimeLimit{20'000};

// The first piece of the output between line feeds that is not empty; the whole (empty)
// output when there is none.
std::string_view firstOutputPiece(std::string_view output);

namespace detail {
// Runs `work` on a thread `workers` owns; when no thread can be made, `failed` is called here.
void onWorker(ostrel::OwnedThreads& workers, std::function<void(std::stop_token)> work,
              const std::function<void()>& failed);
std::optional<std::string> runChild(const std::string& executable,
                                    const std::vector<std::string>& arguments,
                                    std::chrono::milliseconds timeLimit, std::stop_token stop);
// The same, giving its standard error instead.
std::optional<std::string> runChildForErrors(const std::string& executable,
                                             const std::vector<std::string>& arguments,
                                             std::chrono::milliseconds timeLimit,
                                             std::stop_token stop);
bool isRunnable(const std::string& executable);
}  // namespace detail

template <class T>
void runMain(ostrel::OwnedThreads& workers, const HelperLaunchConfig& config,
             std::vector<std::string> arguments,
             std::function<std::optional<T>(std::string_view)> decode, Deliver deliver,
             std::function<void(std::optional<T>)> done,
             std::chrono::milliseconds timeLimit = childTimeLimit) {
  auto answer = [deliver, done](std::optional<T> result) {
    deliver([done, result = std::move(result)] { done(result); });
  };
  if (!detail::isRunnable(config.mainExecutablePath)) {
    answer(std::nullopt);
    return;
  }
  detail::onWorker(
      workers,
      [executable = config.mainExecutablePath, arguments = std::move(arguments),
       decode = std::move(decode), answer, timeLimit](std::stop_token stop) {
        std::optional<T> result;
        try {
          if (const auto output = detail::runChild(executable, arguments, timeLimit, stop)) {
            result = decode(firstOutputPiece(*output));
          }
        } catch (...) {
          result.reset();
        }
        answer(std::move(result));
      },
      [answer] { answer(std::nullopt); });
}

void fetchStatus(ostrel::OwnedThreads& workers, const HelperLaunchConfig& config,
                 bool includeScreenProbe, Deliver deliver,
                 std::function<void(std::optional<ProbeSnapshot>)> done);
// Runs the request command; `done` receives the first line the main application wrote to
// its standard error (why the grant did not take), without its "Ostrel: " prefix and cut to
// grantReasonLength characters; empty when it wrote none.
void request(ostrel::OwnedThreads& workers, GatePermission permission,
             const HelperLaunchConfig& config, Deliver deliver,
             std::function<void(std::string reason)> done);
inline constexpr std::size_t grantReasonLength = 300;
// That line of a request's standard error.
std::string grantReason(std::string_view standardError);

// The view model's bridge, backed by the functions above, owning the threads of its calls:
// going, it stops them (killing their children) and waits for them to end.
class ProcessBridge final : public OnboardingBridge {
 public:
  explicit ProcessBridge(Deliver deliver) : deliver_(std::move(deliver)) {}
  void fetchStatus(const HelperLaunchConfig& config, bool includeScreenProbe,
                   std::function<void(std::optional<ProbeSnapshot>)> done) override;
  void request(GatePermission permission, const HelperLaunchConfig& config,
               std::function<void(std::string reason)> done) override;

 private:
  Deliver deliver_;
  ostrel::OwnedThreads workers_;
};

}  // namespace MainAppPermissionBridge
