#pragma once

#include <span>
#include <string>

// Subcommands that read a window of the running desktop. Each returns the exit status.
int runFocusedCommand(std::span<const std::string> arguments);
int runWindowCommand(std::span<const std::string> arguments);
