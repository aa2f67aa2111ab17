#include <algorithm>
#include <iostream>
#include <span>
#include <string>
#include <vector>

#include "CaptureCommands.h"
#include "CommandLine.h"
#include "HelperCommands.h"
#include "ostrel/ProgramHelp.h"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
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
