/*
 * Answers --help, -h and --version on standard output, wherever they stand among the arguments,
 * with help winning over version. A result of 0 means the request was answered; an empty one tells
 * the caller to carry on.
 */
#include "ostrel/ProgramHelp.h"

#include <algorithm>
#include <iostream>

namespace ostrel {

std::string_view productVersion() {
  return OSTREL_VERSION;
}

std::optional<int> answerHelpOrVersion(std::span<const std::string> arguments,
                                       std::string_view program, std::string_view usage) {
  const auto asks = [&](std::initializer_list<std::string_view> options) {
    return std::ranges::any_of(arguments, [&](const std::string& argument) {
      return std::ranges::find(options, argument) != options.end();
    });
  };
  if (asks({"--help", "-h"})) {
    std::cout << usage;
    if (!usage.ends_with('\n')) std::cout << '\n';
    return 0;
  }
  if (asks({"--version"})) {
    std::cout << program << ' ' << productVersion() << '\n';
    return 0;
  }
  return std::nullopt;
}

}  // namespace ostrel
