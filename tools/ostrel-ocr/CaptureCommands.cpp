#include "CaptureCommands.h"

#include <cstdio>

int runFocusedCommand(std::span<const std::string>) {
  std::fputs("ostrel-ocr: window capture is not available in this build\n", stderr);
  return 69;
}

int runWindowCommand(std::span<const std::string>) {
  std::fputs("ostrel-ocr: window capture is not available in this build\n", stderr);
  return 69;
}
