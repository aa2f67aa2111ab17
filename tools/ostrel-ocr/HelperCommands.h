#pragma once

#include "CommandLine.h"

// Commands that talk to the helper about itself or read an image file. Each returns the exit
// status.

// "ping", "ready", "prewarm": prints the helper's readiness.
int runStatusCommand(const Options& options);
// "recognize FILE|-": prints the text of the image.
int runRecognizeCommand(const Options& options, const Environment& environment);
