/*
 * Builds spawn options and runs programs with them. program() fills in the shared defaults;
 * runProcess() and commandLine() adjust its result, and runCommand() runs what commandLine()
 * built. Both runners end in ostrel::runToEnd with a time limit.
 */
#include "Processes.h"

namespace ostrel::testing {

ostrel::SpawnOptions program(const std::filesystem::path& executable,
                             std::vector<std::string> arguments,
                             std::vector<std::pair<std::string, std::string>> environment) {
  return ostrel::SpawnOptions{.executable = executable.string(),
                              .arguments = std::move(arguments),
                              .standardOutput = ostrel::ChildStream::inherit(),
                              .standardError = ostrel::ChildStream::inherit(),
                              .environment = std::move(environment)};
}

std::optional<FinishedProcess> runProcess(const std::filesystem::path& executable,
                                          const std::vector<std::string>& arguments,
                                          std::chrono::milliseconds timeout,
                                          std::optional<std::string> argument0) {
  ostrel::SpawnOptions options = program(executable, arguments);
  options.argument0 = std::move(argument0);
  return ostrel::runToEnd(std::move(options), timeout, /*captureStandardError=*/true);
}

ostrel::SpawnOptions commandLine(const std::vector<std::string>& command) {
  ostrel::SpawnOptions options = program(command.empty() ? std::string() : command.front());
  // Taking begin() + 1 needs at least one element, so an empty command keeps an empty executable
  // and no arguments.
  if (!command.empty()) options.arguments.assign(command.begin() + 1, command.end());
  // {"ls", "-l"} is looked up on PATH; {"./tool"} holds a slash and is started as the path it is.
  options.searchPath = options.executable.find('/') == std::string::npos;
  return options;
}

CommandOutcome runCommand(const std::vector<std::string>& command,
                          std::chrono::milliseconds timeout) {
  auto finished = ostrel::runToEnd(commandLine(command), timeout);
  // The empty outcome has no exit status, which keeps it apart from a program that ran and
  // returned 0.
  if (!finished) return {};
  return {finished->exitStatus, std::move(finished->standardOutput)};
}

}  // namespace ostrel::testing
