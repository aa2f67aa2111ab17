/*
 * Checks whether journald's socket is writable and sends each log message as one entry of
 * NAME=value fields.
 */
#include "SystemJournal.h"

#include <syslog.h>
#include <systemd/sd-journal.h>
#include <unistd.h>

#include <string>

namespace ostrel {

bool systemJournalAvailable() {
  return ::access("/run/systemd/journal/socket", W_OK) == 0;
}

void sendToSystemJournal(LogLevel level, std::string_view subsystem, std::string_view category,
                         std::string_view message) {
  int priority = level == LogLevel::debug  ? LOG_DEBUG
                 : level == LogLevel::info ? LOG_INFO
                                           : LOG_ERR;
  // Each field carries its own length, so percent signs and line feeds in the message arrive as
  // they are.
  std::string messageField = "MESSAGE=" + std::string(message);
  std::string subsystemField = "OSTREL_SUBSYSTEM=" + std::string(subsystem);
  std::string categoryField = "OSTREL_CATEGORY=" + std::string(category);
  std::string identifierField = "SYSLOG_IDENTIFIER=" + std::string(subsystem);
  std::string priorityField = "PRIORITY=" + std::to_string(priority);
  // The entries only point into the strings above, which must therefore stay alive and unchanged
  // until sd_journal_sendv returns.
  iovec fields[] = {
      {messageField.data(), messageField.size()},
      {priorityField.data(), priorityField.size()},
      {identifierField.data(), identifierField.size()},
      {subsystemField.data(), subsystemField.size()},
      {categoryField.data(), categoryField.size()},
  };
  sd_journal_sendv(fields, 5);
}

}  // namespace ostrel
