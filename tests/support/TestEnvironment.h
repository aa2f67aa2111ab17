#pragma once

#include <filesystem>

namespace ostrel::testing {

// The fontconfig file of the tests (tests/support/fonts.conf).
std::filesystem::path testFontconfigFile();

// Gives this process, and what it starts, the environment the tests are written for, whatever
// the machine or the shell has: the tests' own fonts, a fixed locale, and no desktop session,
// display, bus, look-and-feel or helper setting of the user's. Every test program's main calls
// it first; tests then set what they need themselves.
void pinTestEnvironment();

}  // namespace ostrel::testing
