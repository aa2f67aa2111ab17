/*
 * Reads the command line and hands over to one command, whose result becomes the exit status.
 * Without arguments the main job runs; otherwise the first argument picks the command, and
 * arguments that do not fit print the usage text and yield 2. The platform is installed and the
 * program's own identifier set before dispatch, so the commands run with both in place.
 */
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Commands.h"
#include "OstrelOCRCore/FocusedWindowCapture.h"
#include "OstrelOCRCore/LinuxPlatform.h"
#include "OstrelPermissionsCore/OstrelPermissionsHelperSupport.h"

namespace {

namespace support = OstrelPermissionsHelperSupport;

constexpr int usageStatus = 2;

int usage(std::string_view problem) {
  std::fprintf(stderr,
               "Ostrel: %.*s\n"
               "usage: Ostrel [--permission-status [--with-screen-probe]]\n"
               "              [--request-permission <permission>]\n"
               "              [--from-permissions-helper]\n",
               static_cast<int>(problem.size()), problem.data());
  return usageStatus;
}

int dispatch(std::span<const std::string_view> arguments) {
  if (arguments.empty()) return runMainJob(false);
  const std::string_view command = arguments.front();
  // The list is not empty here, so this cannot run past its end; a lone option gives an empty
  // rest.
  const auto rest = arguments.subspan(1);

  if (command == support::permissionStatusOption) {
    if (rest.empty()) return runPermissionStatus(false);
    if (rest.size() == 1 && rest.front() == support::withScreenProbeOption) {
      return runPermissionStatus(true);
    }
    return usage("unexpected argument after --permission-status");
  }
  if (command == support::requestPermissionOption) {
    if (rest.size() != 1) return usage("--request-permission takes exactly one permission name");
    return runRequestPermission(rest.front());
  }
  if (command == support::fromPermissionsHelperOption && rest.empty()) return runMainJob(true);
  // The joined string is a temporary that lives until usage returns, so the view of it stays
  // valid.
  return usage("unknown option " + std::string(command));
}

}  // namespace

int main(int argc, char** argv) {
  try {
    ostrel::ocr::installLinuxPlatform();
    // The focused-window text never reads this program's own windows.
    FocusedWindowOCRService::setRunningApplicationIdentifier("Ostrel");
    // Skips the program name, but argc may be 0, and then the range is empty. The views point into
    // argv, which outlives them.
    const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    return dispatch(arguments);
  } catch (...) {
    std::fputs("Ostrel: internal error\n", stderr);
    return 1;
  }
}
