#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "Failure.h"
#include "ostrel/Channel.h"

// ostrel-ocr's command line: the commands, one table of options, and the help text drawn
// from both.

enum class Command { ping, ready, prewarm, recognize, focused, window };

struct Options {
  Command command = Command::ping;
  ostrel::Channel channel = ostrel::Channel::development;
  std::optional<std::string> file;  // recognize
  std::int64_t timeoutMs = 8000;
  std::optional<double> scale;
  bool json = false;
  bool local = false;
  std::optional<std::string> annotate;
  std::optional<std::int32_t> pid;
  std::optional<std::string> png;
  std::optional<std::string> app;
};

// The options of `arguments` (the command first), or the usage failure that names what is
// wrong. The channel defaults to OSTREL_OCR_HELPER_CHANNEL when it names one.
std::variant<Options, Failure> parseCommandLine(std::span<const std::string> arguments);

// What --help prints: every command, option and exit status.
std::string helpText();
