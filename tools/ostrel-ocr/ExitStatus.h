#pragma once

#include <array>
#include <string_view>

// Exit statuses of ostrel-ocr: each cause a script may act on has its own.
enum ExitStatus : int {
  exitOK = 0,
  exitNoText = 1,            // read, and no text in it
  exitNothingToCapture = 3,  // no such process, no window, minimised, nothing focused, no screen
  exitUsage = 64,            // EX_USAGE
  exitBadInput = 65,         // EX_DATAERR: not a readable image, or too large
  exitNoInput = 66,          // EX_NOINPUT: the input cannot be read (missing, a directory)
  exitUnavailable = 69,      // EX_UNAVAILABLE: the helper is not running or not answering
  exitFailed = 70,           // EX_SOFTWARE: the helper refused the request, or a capture failed
  exitIOError = 74,          // EX_IOERR: an output file cannot be written
  exitTimedOut = 75,         // EX_TEMPFAIL: timed out, or the recogniser is poisoned
  exitConfig = 78,           // EX_CONFIG: a language asked for has no model installed
};

struct ExitStatusHelp {
  int status;
  std::string_view meaning;
};
inline constexpr std::array<ExitStatusHelp, 11> exitStatusHelp{{
    {exitOK, "text printed (ping, ready, prewarm: the helper answered)"},
    {exitNoText, "the image or window was read and holds no text"},
    {exitNothingToCapture,
     "nothing to capture: no such process, the process has no window, its window is "
     "minimised or off screen, nothing has the focus, or the screen cannot be read (no "
     "display, the compositor not answering, no screenshot portal, screenshots not granted; "
     "the message says which and what to do)"},
    {exitUsage, "wrong command line"},
    {exitBadInput,
     "the input is not a readable image (not_image: not one of the formats, truncated or "
     "corrupt) or larger than an image may be (too_large)"},
    {exitNoInput, "the input cannot be read (missing, unreadable, a directory)"},
    {exitUnavailable, "the OCR helper is not running or not answering"},
    {exitFailed, "the helper refused the request, or the capture or recognition failed"},
    {exitIOError, "an output cannot be written: a file, or the clipboard with --copy"},
    {exitTimedOut,
     "no answer within the time limit, the recogniser did not warm up within its allowance, "
     "or it is poisoned"},
    {exitConfig, "a language asked for has no Tesseract model installed"},
}};
