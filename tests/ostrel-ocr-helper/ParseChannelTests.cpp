/*
 * Runs a table of command lines and values of OSTREL_OCR_HELPER_CHANNEL through
 * OstrelOCRHelperMain::parseChannel. The rows fix the order of choice: a valid option value, then
 * a valid variable, then development.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include "OCRHelperMain.h"

using ostrel::Channel;

TEST(ParseChannel, OptionThenVariableThenDevelopment) {
  struct Row {
    std::vector<std::string> arguments;
    const char* variable;  // nullptr: unset
    Channel expected;
  };
  // Names match exactly, case included, and only the first --channel counts: after "bogus" a later
  // "production" is not consulted, so the variable or development decides.
  const std::vector<Row> rows{
      {{"helper", "--channel", "staging"}, "production", Channel::staging},
      {{"helper", "--channel", "Staging"}, nullptr, Channel::development},
      {{"helper", "--channel"}, "staging", Channel::staging},
      {{"helper", "--channel", "bogus", "--channel", "production"}, nullptr, Channel::development},
      {{"helper", "--channel", "bogus", "--channel", "production"}, "staging", Channel::staging},
      {{"helper"}, "development", Channel::development},
      {{"helper"}, "", Channel::development},
      {{"helper"}, "Production", Channel::development},
      {{"helper"}, "production", Channel::production},
      {{"helper", "--verbose", "--channel", "production"}, nullptr, Channel::production},
      // The executable path itself is never an option value.
      {{"--channel", "staging"}, nullptr, Channel::staging},
  };
  for (const Row& row : rows) {
    // Every row sets or clears the variable, so no value leaks in from the row before or from the
    // caller's environment.
    if (row.variable)
      ::setenv("OSTREL_OCR_HELPER_CHANNEL", row.variable, 1);
    else
      ::unsetenv("OSTREL_OCR_HELPER_CHANNEL");
    EXPECT_EQ(OstrelOCRHelperMain::parseChannel(row.arguments), row.expected)
        << ::testing::PrintToString(row.arguments) << " / "
        << (row.variable ? row.variable : "(unset)");
  }
}
