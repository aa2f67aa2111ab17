#pragma once

#include "CommandLine.h"

// Commands that read a window of the running desktop. Each checks the display, the process
// and its window before it waits on a recogniser, and returns the exit status.
int runFocusedCommand(const Options& options, const Environment& environment);
int runWindowCommand(const Options& options, const Environment& environment);
