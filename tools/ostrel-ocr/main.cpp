#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <span>
#include <string>
#include <vector>

#include "CaptureCommands.h"
#include "CommandLine.h"
#include "HelperCommands.h"
#include "OstrelOCRCore/LinuxPlatform.h"
#include "OstrelOCRCore/OCRLog.h"
#include "ostrel/ProgramHelp.h"

namespace {

int run(const std::vector<std::string>& arguments) {
  if (const auto status = ostrel::answerHelpOrVersion(arguments, "ostrel-ocr", helpText())) {
    return *status;
  }
  auto parsed = parseCommandLine(arguments);
  if (auto* failure = std::get_if<Failure>(&parsed)) {
    const bool json = std::ranges::find(arguments, "--json") != arguments.end();
    return report(*failure, json);
  }
  const Options& options = std::get<Options>(parsed);
  switch (options.command) {
    case Command::ping:
    case Command::ready:
    case Command::prewarm: return runStatusCommand(options);
    case Command::recognize: return runRecognizeCommand(options);
    case Command::focused: return runFocusedCommand(options);
    case Command::window: return runWindowCommand(options);
  }
  return exitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  FocusedWindowOCRService::installLinuxPlatform();
  const int status = run(std::vector<std::string>(argv + 1, argv + argc));
  // A warm-up, or a recognition its time limit abandoned, may still run on the engine's
  // threads: end without static destructors, so they never touch torn-down objects.
  std::cout.flush();
  std::cerr.flush();
  OCRLog::logger().drain();
  std::_Exit(status);
}
