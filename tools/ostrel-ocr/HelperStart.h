#pragma once

#include <filesystem>
#include <string>

#include "ostrel/Channel.h"

// How a user starts the OCR helper of a channel, where this program is installed: through the
// systemd user unit that came with it, else the helper program beside it (a build folder, an
// install without the unit), else by name.
std::string helperStartCommand(ostrel::Channel channel);
// The same, for a program at `program` (this one's path, /proc/self/exe).
std::string helperStartCommand(ostrel::Channel channel, const std::filesystem::path& program);

// Where a program of the bundle (such as the main application "Ostrel") is, beside this one;
// its bare name when it is not there.
std::string bundledProgram(const std::string& name);
