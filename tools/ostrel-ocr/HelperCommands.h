#pragma once

#include <span>
#include <string>

// Exit statuses of the tool.
enum ExitStatus : int {
  exitOK = 0,
  exitRefused = 1,       // the helper answered ok=false
  exitUsage = 64,        // EX_USAGE
  exitBadInput = 65,     // EX_DATAERR: not a PNG
  exitUnavailable = 69,  // EX_UNAVAILABLE: helper not running or not answering
  exitIOError = 74,      // EX_IOERR
};

// "ping", "ready", "prewarm": prints the helper's readiness.
int runStatusCommand(const std::string& command, std::span<const std::string> arguments);
// "recognize FILE.png": prints the text of the image.
int runRecognizeCommand(std::span<const std::string> arguments);
