#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ostrel/ChildProcess.h"

// Running programs from tests: the project's own spawner, with the defaults tests want.
namespace ostrel::testing {

using ostrel::ChildProcess;
using ostrel::FinishedProcess;

// `executable` with `arguments` and this process's environment plus `environment`; its output
// on the test's own streams so that a failing test shows what the program said.
ostrel::SpawnOptions program(const std::filesystem::path& executable,
                             std::vector<std::string> arguments = {},
                             std::vector<std::pair<std::string, std::string>> environment = {});

// Runs a program to its end with both output streams captured; nothing when it cannot be
// started or outlives `timeout` (it is then killed). `argument0` stands in for the executable
// path as the child's first argument, as a shell gives it for a program found through PATH.
std::optional<FinishedProcess> runProcess(
    const std::filesystem::path& executable, const std::vector<std::string>& arguments,
    std::chrono::milliseconds timeout = std::chrono::seconds(60),
    std::optional<std::string> argument0 = std::nullopt);

// A command line (the program first, found through PATH when it has no slash) as spawn options,
// its output on the test's own streams.
ostrel::SpawnOptions commandLine(const std::vector<std::string>& command);

// A command line run to its end with its standard output collected. `exitStatus` is nothing
// when it could not start or outlived `timeout` (it is then killed).
struct CommandOutcome {
  std::optional<int> exitStatus;
  std::string output;
};
CommandOutcome runCommand(const std::vector<std::string>& command,
                          std::chrono::milliseconds timeout = std::chrono::seconds(60));

// A command line left running in the background; killed and reaped when the object goes.
class BackgroundProcess : public ostrel::ChildProcess {
 public:
  explicit BackgroundProcess(const std::vector<std::string>& command)
      : ostrel::ChildProcess(commandLine(command)) {}
};

}  // namespace ostrel::testing
