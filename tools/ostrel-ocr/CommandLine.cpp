/*
 * Turns the arguments into an Options value and prints the help, both driven by two constant
 * tables, so a row added there is parsed and documented alike. parseCommandLine finds the
 * command's row, settles the default channel, then walks the other arguments: it looks each up
 * among the options, tests the row's command mask and lets the row's function check and store the
 * value. The first problem ends the walk as a usage Failure with exit status 64. Rules that span
 * several arguments are tested after the walk.
 */
#include "CommandLine.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <functional>
#include <sstream>

#include "ReadingJSON.h"
#include "RecognitionLanguages.h"

namespace {

// One row per command. The name is what the user types and, for the status commands, also the word
// runStatusCommand sends to the helper, so renaming one changes the request too.
struct CommandSpec {
  Command command;
  std::string_view name;
  std::string_view synopsis;
  std::string_view help;
};

// The size has to equal the number of rows: one too many leaves a blank row, whose empty name an
// empty argument would match. The help lists the commands in this order.
constexpr std::array<CommandSpec, 6> commands{{
    {Command::ping, "ping", "ping", "ask the OCR helper whether it answers; prints its readiness"},
    {Command::ready, "ready", "ready",
     "print the helper's readiness (warming, accurateReady or poisoned)"},
    {Command::prewarm, "prewarm", "prewarm",
     "ask the helper to warm up its accurate level; prints its readiness"},
    {Command::recognize, "recognize", "recognize FILE|-",
     "print the text of an image file, or of the image on standard input (-): PNG, JPEG, WebP, "
     "TIFF, BMP or PNM"},
    {Command::focused, "focused", "focused", "print the text of the window you are working in"},
    {Command::window, "window", "window --pid PID",
     "capture a process's window as PNG and print its text"},
}};

// Which commands take an option.
constexpr unsigned bit(Command command) {
  // The enumerator's value picks the bit: recognize is 3, so its mask is 1 << 3 = 8. Masks are
  // built from the enumerators, so reordering those does no harm.
  return 1u << static_cast<unsigned>(command);
}
constexpr unsigned statusCommands =
    bit(Command::ping) | bit(Command::ready) | bit(Command::prewarm);
constexpr unsigned readingCommands =
    bit(Command::recognize) | bit(Command::focused) | bit(Command::window);
constexpr unsigned allCommands = statusCommands | readingCommands;

// The whole text as a decimal number, or nothing. A minus sign is let through, so -5 comes back as
// -5 and the callers check the range.
std::optional<long long> wholeNumber(const std::string& text) {
  // For an empty text strtoll gives 0 and leaves end on the terminator, which would pass the test
  // below as a number.
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would reject
  // a good number.
  errno = 0;
  const long long value = std::strtoll(text.c_str(), &end, 10);
  // 12ms stops at the m and abc at the a, so both are refused; ERANGE marks a value too large for
  // long long.
  if (*end != '\0' || errno == ERANGE) return std::nullopt;
  return value;
}

// Applies an option's value; the problem when the value is not one the option takes.
using Apply = std::optional<std::string> (*)(Options&, const std::string&);

// One row per option. apply is a plain function pointer, so its lambda cannot capture and works on
// the Options passed in. An option given twice is applied twice, and the later value stays.
struct OptionSpec {
  std::string_view name;
  std::string_view valueName;  // empty for a flag
  unsigned commands;
  std::string_view help;
  Apply apply;
};

const std::array<OptionSpec, 13> options{{
    {"--channel", "CHANNEL", allCommands,
     "the helper's release channel: development, staging or production (default: "
     "OSTREL_OCR_HELPER_CHANNEL, else " OSTREL_DEFAULT_CHANNEL
     ", the channel of the installed service)",
     [](Options& o, const std::string& value) -> std::optional<std::string> {
       const auto channel = ostrel::fromString<ostrel::Channel>(value);
       if (!channel) return "--channel takes development, staging or production";
       o.channel = *channel;
       return std::nullopt;
     }},
    {"--timeout-ms", "N", readingCommands,
     "time limit in milliseconds for the reading, capture included (default 8000); with "
     "--local the recogniser's warm-up has an allowance of its own",
     [](Options& o, const std::string& value) -> std::optional<std::string> {
       const auto number = wholeNumber(value);
       if (!number || *number <= 0) return "--timeout-ms takes a positive whole number";
       o.timeoutMs = *number;
       return std::nullopt;
     }},
    {"--warm-up-ms", "N", readingCommands,
     "with --local: how long the recogniser may take to warm up, beside --timeout-ms (default "
     "30000)",
     [](Options& o, const std::string& value) -> std::optional<std::string> {
       const auto number = wholeNumber(value);
       if (!number || *number <= 0) return "--warm-up-ms takes a positive whole number";
       o.warmUpMs = *number;
       return std::nullopt;
     }},
    {"--scale", "S", bit(Command::recognize),
     "the image's pixels per point, such as 1 or 2 (default 1)",
     [](Options& o, const std::string& value) -> std::optional<std::string> {
       char* end = nullptr;
       const double parsed = std::strtod(value.c_str(), &end);
       // Written as !(parsed > 0) so that nan, which strtod accepts, is refused too; inf fails the
       // upper limit, and 2x leaves end on the x.
       if (value.empty() || *end != '\0' || !(parsed > 0) || parsed > 64) {
         return "--scale takes the image's pixels per point, such as 1 or 2";
       }
       o.scale = parsed;
       return std::nullopt;
     }},
    {"--lang", "LANGS", readingCommands,
     "the languages to read, Tesseract model names joined by +, most important first, such as "
     "deu+eng (default: the helper's own; with --local OSTREL_OCR_LANGUAGES, else the language "
     "of your locale where its model is installed, then English)",
     [](Options& o, const std::string& value) -> std::optional<std::string> {
       if (!FocusedWindowOCRService::parseLanguages(value)) {
         return "--lang takes Tesseract model names joined by +, such as deu+eng (at most " +
                std::to_string(FocusedWindowOCRService::maxLanguagesPerReading) + ")";
       }
       o.languages = value;
       return std::nullopt;
     }},
    {"--local", "", readingCommands,
     "recognise in this process instead of the helper: checks the display, the process and "
     "its window first, and warms the recogniser up meanwhile",
     [](Options& o, const std::string&) -> std::optional<std::string> {
       o.local = true;
       return std::nullopt;
     }},
    {"--json", "", allCommands,
     "print the result, or the failure, as one JSON object on standard output (see JSON "
     "below)",
     [](Options& o, const std::string&) -> std::optional<std::string> {
       o.json = true;
       return std::nullopt;
     }},
    {"--raw", "", statusCommands | bit(Command::recognize),
     "print the helper's reply as its protocol gives it (one JSON object) instead of the "
     "text",
     [](Options& o, const std::string&) -> std::optional<std::string> {
       o.raw = true;
       return std::nullopt;
     }},
    {"--copy", "", readingCommands,
     "also put the text on the clipboard of this desktop session (through wl-copy on Wayland, "
     "xclip or xsel on X11)",
     [](Options& o, const std::string&) -> std::optional<std::string> {
       o.copy = true;
       return std::nullopt;
     }},
    {"--annotate", "OUT.png", bit(Command::recognize),
     "also write the image with a box around each recognised line",
     [](Options& o, const std::string& value) -> std::optional<std::string> {
       if (value.empty()) return "--annotate takes an output file";
       o.annotate = value;
       return std::nullopt;
     }},
    {"--pid", "PID", bit(Command::window), "the process whose window to capture",
     [](Options& o, const std::string& value) -> std::optional<std::string> {
       const auto number = wholeNumber(value);
       // The upper limit keeps the cast to 32 bits from changing the number: 4294967297 would
       // otherwise become process 1.
       if (!number || *number < 1 || *number > INT32_MAX) return "--pid takes a process ID";
       o.pid = static_cast<std::int32_t>(*number);
       return std::nullopt;
     }},
    {"--png", "OUT.png", bit(Command::window), "write the captured window to this file",
     [](Options& o, const std::string& value) -> std::optional<std::string> {
       if (value.empty()) return "--png takes a file name";
       o.png = value;
       return std::nullopt;
     }},
    {"--app", "NAME", bit(Command::window),
     "the application's name in log lines (default: the process's name)",
     [](Options& o, const std::string& value) -> std::optional<std::string> {
       o.app = value;
       return std::nullopt;
     }},
}};

// `text` in lines of at most `width` characters, each after `indent` spaces.
std::string wrapped(std::string_view text, std::size_t indent, std::size_t width = 78) {
  std::string out;
  std::string line;
  std::istringstream words{std::string(text)};
  for (std::string word; words >> word;) {
    // The 1 is the space before the word. With indent 6 and 66 characters so far, a word of 5
    // makes exactly 78 and stays; one of 6 makes 79 and opens a new line.
    if (!line.empty() && indent + line.size() + 1 + word.size() > width) {
      out += std::string(indent, ' ') + line + "\n";
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
  }
  if (!line.empty()) out += std::string(indent, ' ') + line + "\n";
  return out;
}

Failure usageFailure(const std::string& problem) {
  return Failure{exitUsage, "usage", problem + " (ostrel-ocr --help lists the commands)"};
}

}  // namespace

std::string_view toString(Command command) {
  const auto spec = std::ranges::find(commands, command, &CommandSpec::command);
  return spec == commands.end() ? "ping" : spec->name;
}

Environment processEnvironment() {
  return [](std::string_view name) -> std::optional<std::string> {
    const char* value = std::getenv(std::string(name).c_str());
    if (!value) return std::nullopt;
    // Copied at once, as a later change to the environment may invalidate the pointer. A variable
    // set to nothing comes back as an empty string, not as unset.
    return std::string(value);
  };
}

ostrel::Channel builtInChannel() {
  return ostrel::fromString<ostrel::Channel>(OSTREL_DEFAULT_CHANNEL)
      .value_or(ostrel::Channel::development);
}

// For recognize shot.png --scale 2, index 1 becomes the file, index 2 finds the --scale row and
// takes index 3 as its value. --help and --version have no row in either table, so a caller has to
// deal with them first.
std::variant<Options, Failure> parseCommandLine(std::span<const std::string> arguments,
                                                const Environment& environment) {
  if (arguments.empty()) return usageFailure("no command given");
  const auto command = std::ranges::find(commands, arguments.front(), &CommandSpec::name);
  if (command == commands.end()) return usageFailure("unknown command " + arguments.front());

  Options parsed;
  parsed.command = command->command;
  parsed.channel = builtInChannel();
  // Settled before the options are read, so that --channel overwrites it. An empty variable counts
  // as unset.
  if (auto variable = environment("OSTREL_OCR_HELPER_CHANNEL"); variable && !variable->empty()) {
    const auto channel = ostrel::fromString<ostrel::Channel>(*variable);
    if (!channel) {
      return usageFailure("OSTREL_OCR_HELPER_CHANNEL is \"" + variable->substr(0, 40) +
                          "\", not development, staging or production");
    }
    parsed.channel = *channel;
  }
  bool optionsEnded = false;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // After -- nothing is looked up any more, so recognize -- --json reads a file called --json.
    const auto option =
        optionsEnded ? options.end() : std::ranges::find(options, argument, &OptionSpec::name);
    if (option == options.end()) {
      if (argument == "--" && !optionsEnded) {
        optionsEnded = true;
        continue;
      }
      // A lone - is no option but the file argument that stands for standard input.
      const bool looksLikeOption = argument.starts_with("-") && argument != "-" && !optionsEnded;
      if (parsed.command == Command::recognize && !parsed.file && !looksLikeOption) {
        parsed.file = argument;
        continue;
      }
      return usageFailure(looksLikeOption ? "unknown option " + argument
                                          : "unexpected argument " + argument);
    }
    // ping has the bit 1 and --scale the mask 8, so ping --scale 2 gives 1 & 8 = 0 and is refused.
    if (!(option->commands & bit(parsed.command))) {
      return usageFailure(std::string(command->name) + " takes no " + argument);
    }
    std::string value;
    if (!option->valueName.empty()) {
      if (i + 1 >= arguments.size()) {
        return usageFailure(argument + " takes " + std::string(option->valueName));
      }
      // The next argument is the value whatever it looks like, so --pid -5 fails in the range
      // check and not as an unknown option. Moving i on keeps the value from being read again as
      // an argument.
      value = arguments[++i];
    }
    if (auto problem = option->apply(parsed, value)) return usageFailure(*problem);
  }
  // Tested after the loop, since the file may come before or after the options.
  if (parsed.command == Command::recognize && !parsed.file) {
    return usageFailure("recognize needs an image file, or - for standard input");
  }
  if (parsed.command == Command::window && !parsed.pid) return usageFailure("window needs --pid");
  if (parsed.json && parsed.raw) return usageFailure("--json and --raw exclude each other");
  return parsed;
}

std::string helpText() {
  std::ostringstream text;
  text << "Usage: ostrel-ocr COMMAND [OPTION]...\n\n"
          "Reads text through the Ostrel OCR helper of a release channel, or with --local in\n"
          "this process: from an image file, from the window you are working in, or from the\n"
          "window of a given process.\n\n"
          "Commands:\n";
  for (const CommandSpec& spec : commands) {
    text << "  " << spec.synopsis
         << std::string(22 - std::min<std::size_t>(spec.synopsis.size(), 20), ' ')
         << wrapped(spec.help, 22, 78).substr(22);
  }
  text << "\nOptions:\n";
  for (const OptionSpec& spec : options) {
    std::string left = std::string(spec.name);
    if (!spec.valueName.empty()) left += " " + std::string(spec.valueName);
    // Shown only when some command refuses the option: the help of --scale ends in [recognize],
    // that of --json has no list.
    std::string takenBy;
    for (const CommandSpec& command : commands) {
      if (!(spec.commands & bit(command.command))) continue;
      takenBy += (takenBy.empty() ? "" : ", ") + std::string(command.name);
    }
    std::string help(spec.help);
    if (spec.commands != allCommands) help += " [" + takenBy + "]";
    text << "  " << left << "\n" << wrapped(help, 6);
  }
  text << "  --help\n      show this help and exit\n"
          "  --version\n      show the version and exit\n"
          "\nExit status:\n";
  for (const ExitStatusHelp& status : exitStatusHelp) {
    const std::string number = std::to_string(status.status);
    const std::string lines = wrapped(status.meaning, 6);
    // Two spaces, the number and its padding to 4 fill the 6 columns of the first line's indent,
    // which is therefore cut off: 64 is two digits and two spaces.
    text << "  " << number << std::string(4 - number.size(), ' ') << lines.substr(6);
  }
  text << "\nJSON:\n"
       << jsonHelp
       << "\nEnvironment:\n"
          "  OSTREL_OCR_HELPER_CHANNEL\n"
          "      the channel when --channel names none\n"
          "  OSTREL_OCR_LANGUAGES\n"
          "      with --local, the languages when --lang names none (deu+eng)\n"
          "\nExamples:\n"
          "  ostrel-ocr recognize shot.png --scale 2\n"
          "  ostrel-ocr recognize - --lang deu+eng < scan.jpg\n"
          "  ostrel-ocr focused --json --copy\n"
          "  ostrel-ocr window --pid 4242 --png window.png --local\n"
          "\nThe helper runs as OstrelOCRHelper(1), installed as the systemd user service\n"
          "ostrel-ocr-helper@" OSTREL_DEFAULT_CHANNEL ".service.\n";
  return text.str();
}
