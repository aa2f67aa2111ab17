/*
 * Answers a help or version request and exits with its status; when there is none, hands the
 * untouched arguments to the helper's real main.
 */
#include <span>
#include <string>
#include <vector>

#include "HelperUsage.h"
#include "OstrelPermissionsHelperMain.h"
#include "ostrel/ProgramHelp.h"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  if (const auto status = ostrel::answerHelpOrVersion(arguments, "OstrelPermissionsHelper",
                                                      permissionsHelperUsage)) {
    return *status;
  }
  return OstrelPermissionsHelperMain::main(argc, argv);
}
