#include <iostream>
#include <string>
#include <vector>

#include "CaptureCommands.h"
#include "HelperCommands.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  if (arguments.empty()) {
    std::cerr << "usage: ostrel-ocr ping|ready|prewarm|recognize|focused|window ...\n";
    return exitUsage;
  }
  const std::string command = arguments.front();
  const std::span<const std::string> rest(arguments.data() + 1, arguments.size() - 1);
  if (command == "ping" || command == "ready" || command == "prewarm")
    return runStatusCommand(command, rest);
  if (command == "recognize") return runRecognizeCommand(rest);
  if (command == "focused") return runFocusedCommand(rest);
  if (command == "window") return runWindowCommand(rest);
  std::cerr << "ostrel-ocr: unknown command " << command
            << " (ping, ready, prewarm, recognize, focused, window)\n";
  return exitUsage;
}
