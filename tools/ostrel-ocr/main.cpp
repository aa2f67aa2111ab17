#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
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
  const Environment environment = processEnvironment();
  auto parsed = parseCommandLine(arguments, environment);
  if (auto* failure = std::get_if<Failure>(&parsed)) {
    const bool json = std::ranges::find(arguments, "--json") != arguments.end();
    return report(*failure, json);
  }
  const Options& options = std::get<Options>(parsed);
  try {
    switch (options.command) {
      case Command::ping:
      case Command::ready:
      case Command::prewarm: return runStatusCommand(options);
      case Command::recognize: return runRecognizeCommand(options, environment);
      case Command::focused: return runFocusedCommand(options, environment);
      case Command::window: return runWindowCommand(options, environment);
    }
  } catch (const std::exception& error) {
    return report(Failure{exitFailed, "internal_error",
                          std::string("an unexpected error ended the command: ") + error.what()},
                  options.json);
  } catch (...) {
    return report(Failure{exitFailed, "internal_error", "an unexpected error ended the command"},
                  options.json);
  }
  return exitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  ostrel::ocr::installLinuxPlatform();
  // A closed output or clipboard pipe is an error to report, not a reason to die silently.
  ::signal(SIGPIPE, SIG_IGN);
  int status = exitFailed;
  try {
    status = run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (...) {
    std::cerr << "ostrel-ocr: an unexpected error ended the command\n";
  }
  // A warm-up, or a recognition its time limit abandoned, may still run on the engine's
  // threads: end without static destructors, so they never touch torn-down objects.
  std::cout.flush();
  std::cerr.flush();
  OCRLog::logger().drain();
  std::_Exit(status);
}
