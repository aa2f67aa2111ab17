#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ostrel/Channel.h"

// What the permissions helper was started for: its channel, the main application's bundle and
// the executable inside it that answers the status and request commands. Empty paths are missing.
struct HelperLaunchConfig {
  ostrel::Channel channel = ostrel::Channel::development;
  std::string appBundlePath;
  std::string mainExecutablePath;

  friend bool operator==(const HelperLaunchConfig&, const HelperLaunchConfig&) = default;

  // Reads the given argument list (executable path first: see ProcessArguments.h) and this
  // process's environment; never fails.
  static HelperLaunchConfig parse(std::span<const std::string> arguments);
  // The same from a given argument list (executable path first) and the value of the channel
  // variable (none when unset).
  static HelperLaunchConfig parse(std::span<const std::string> arguments,
                                  std::optional<std::string_view> channelVariable);

  struct InferredLocation {
    std::string appBundle;
    std::string mainExecutable;
    friend bool operator==(const InferredLocation&, const InferredLocation&) = default;
  };
  // The nearest enclosing "*.app" folder of the executable named by arguments[0] (at most
  // eight folders tested) and the first name, sorted, in its Contents/MacOS that contains no
  // "Helper" and does not begin with ".".
  static std::optional<InferredLocation> inferFromHelperLocation(
      std::span<const std::string> arguments);
};
