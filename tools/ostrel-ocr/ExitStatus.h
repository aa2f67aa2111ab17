#pragma once

#include <array>
#include <string_view>

// Exit statuses of ostrel-ocr: each cause a script may act on has its own.
enum ExitStatus : int {
  exitOK = 0,
  exitNoText = 1,            // read, and no text in it
  exitNothingToCapture = 3,  // no such process, no window, minimised, nothing focused, no screen
  exitUsage = 64,            // EX_USAGE
  exitBadInput = 65,         // EX_DATAERR: not a readable PNG
  exitNoInput = 66,          // EX_NOINPUT: the input file cannot be read
  exitUnavailable = 69,      // EX_UNAVAILABLE: the helper is not running or not answering
  exitFailed = 70,           // EX_SOFTWARE: the helper refused the request, or a capture failed
  exitIOError = 74,          // EX_IOERR: an output file cannot be written
  exitTimedOut = 75,         // EX_TEMPFAIL: timed out, or the recogniser is poisoned
};

struct ExitStatusHelp {
  int status;
  std::string_view meaning;
};
inline constexpr std::array<ExitStatusHelp, 10> exitStatusHelp{{
    {exitOK, "text printed (ping, ready, prewarm: the helper answered)"},
    {exitNoText, "the image or window was read and holds no text"},
    {exitNothingToCapture,
     "nothing to capture: no such process, the process has no window, its window is "
     "minimised or off screen, nothing has the focus, or the screen cannot be read"},
    {exitUsage, "wrong command line"},
    {exitBadInput, "the file is not a readable PNG (not a PNG, truncated or corrupt, too large)"},
    {exitNoInput, "the input file cannot be opened"},
    {exitUnavailable, "the OCR helper is not running or not answering"},
    {exitFailed, "the helper refused the request, or the capture or recognition failed"},
    {exitIOError, "an output file cannot be written"},
    {exitTimedOut, "no answer within the time limit, or the recogniser is poisoned"},
}};
