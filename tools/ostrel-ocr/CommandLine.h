#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "Failure.h"
#include "ostrel/Channel.h"

// ostrel-ocr's command line: the commands, one table of options, and the help text drawn
// from both.

enum class Command { ping, ready, prewarm, recognize, focused, window };
std::string_view toString(Command command);

// The time limit of one reading, and what the in-process recogniser may take to warm up
// beside it.
inline constexpr std::int64_t defaultTimeoutMs = 8000;
inline constexpr std::int64_t defaultWarmUpMs = 30000;

struct Options {
  Command command = Command::ping;
  ostrel::Channel channel = ostrel::Channel::development;
  std::optional<std::string> file;  // recognize: a path, or "-" for standard input
  std::int64_t timeoutMs = defaultTimeoutMs;
  std::int64_t warmUpMs = defaultWarmUpMs;
  std::optional<double> scale;
  std::optional<std::string> languages;  // "deu+eng"
  bool json = false;
  bool raw = false;
  bool copy = false;
  bool local = false;
  std::optional<std::string> annotate;
  std::optional<std::int32_t> pid;
  std::optional<std::string> png;
  std::optional<std::string> app;
};

// Reads one environment variable; nothing when it is unset.
using Environment = std::function<std::optional<std::string>(std::string_view)>;
Environment processEnvironment();

// The channel used when neither --channel nor OSTREL_OCR_HELPER_CHANNEL names one: the one
// the installed package's service runs.
ostrel::Channel builtInChannel();

// The options of `arguments` (the command first), or the usage failure that names what is
// wrong. The channel is --channel's, else OSTREL_OCR_HELPER_CHANNEL's, else the built-in one.
std::variant<Options, Failure> parseCommandLine(std::span<const std::string> arguments,
                                                const Environment& environment);

// What --help prints: every command, option and exit status, and the JSON it writes.
std::string helpText();
