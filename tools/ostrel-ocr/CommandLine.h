#pragma once

#include <optional>
#include <string>

#include "ostrel/Channel.h"

// What every ostrel-ocr command reads from its command line the same way.

// OSTREL_OCR_HELPER_CHANNEL when it names a channel, else development.
ostrel::Channel channelFromEnvironment();
// The value of --channel; nothing (and `problem` set) when it names no channel.
std::optional<ostrel::Channel> channelArgument(const std::optional<std::string>& raw,
                                               std::string& problem);
// A whole decimal number that fits in a long long, or nothing.
std::optional<long long> wholeNumber(const std::string& text);
// Prints the problem and the usage of every command; returns the usage exit status.
int usage(const std::string& problem);
