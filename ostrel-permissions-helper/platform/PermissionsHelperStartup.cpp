/*
 * Settles in order where the log goes, whether this process may run at all and how it takes
 * signals. The log names come first because the start line and both refusals are written under
 * them. SIGHUP and SIGPIPE are ignored only once the lock is won; from then on a closed terminal
 * does not end the helper, and a write to a broken pipe fails with an error instead of killing it.
 */
#include "PermissionsHelperStartup.h"

#include <signal.h>
#include <unistd.h>

#include <string>

#include "OstrelPermissionsCore/OstrelPermissionsHelperSupport.h"
#include "OstrelPermissionsCore/PermissionsHelperInstanceLock.h"
#include "OstrelPermissionsCore/PermissionsHelperLog.h"
#include "WindowActivation.h"

namespace PermissionsHelperStartup {

std::optional<int> prepare(const HelperLaunchConfig& config) {
  using Category = PermissionsHelperLog::Category;
  PermissionsHelperLog::setLogFolderName(std::string(ostrel::logFolderName(config.channel)));
  PermissionsHelperLog::setLogFileName(
      std::string(OstrelPermissionsHelperSupport::logFileName(config.channel)));
  PermissionsHelperLog::info(Category::helper, "permissions onboarding helper starting channel=" +
                                                   std::string(toString(config.channel)) +
                                                   " pid=" + std::to_string(::getpid()));

  using Kind = PermissionsHelperInstanceLock::AcquireResult::Kind;
  const auto lock = PermissionsHelperInstanceLock::tryAcquire(config.channel);
  if (lock.kind == Kind::alreadyRunning) {
    PermissionsHelperLog::info(Category::helper,
                               "existing helper instance pid=" + std::to_string(lock.existingPID) +
                                   "; activating and exiting duplicate");
    // Without a positive process ID there is no window to look for; the duplicate still ends with
    // status 0.
    if (lock.existingPID > 0) activateWindowOfProcess(lock.existingPID);
    return 0;
  }
  if (lock.kind == Kind::unavailable) {
    PermissionsHelperLog::error(
        Category::helper,
        "could not acquire the channel instance lock; refusing a duplicate helper");
    return 1;
  }
  ::signal(SIGHUP, SIG_IGN);
  ::signal(SIGPIPE, SIG_IGN);
  return std::nullopt;
}

}  // namespace PermissionsHelperStartup
