#pragma once

#include <string_view>

#include "ostrel/HelperLogger.h"

namespace ostrel {

// True when a journald socket is there to take messages.
bool systemJournalAvailable();
// Sends one message; failures are ignored.
void sendToSystemJournal(LogLevel level, std::string_view subsystem, std::string_view category,
                         std::string_view message);

}  // namespace ostrel
