#pragma once

#include "CommandLine.h"

// Commands that read a window of the running desktop. Each returns the exit status.
int runFocusedCommand(const Options& options);
int runWindowCommand(const Options& options);
