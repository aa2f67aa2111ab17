#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ostrel {

// The version of every program of the project.
std::string_view productVersion();

// When an argument is "--help" (or "-h") or "--version", prints `usage` or
// "<program> <version>" to standard output and gives the exit status 0; nothing otherwise.
// `arguments` are those after the program's own name.
std::optional<int> answerHelpOrVersion(std::span<const std::string> arguments,
                                       std::string_view program, std::string_view usage);

}  // namespace ostrel
