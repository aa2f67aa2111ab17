/*
 * Pins the exact raw value, support folder and log folder of each channel, and checks that parsing
 * takes back the raw value but none of several near misses.
 */
#include <gtest/gtest.h>

#include "ostrel/Channel.h"

using ostrel::Channel;

TEST(Channel, RawValuesAndFolderNames) {
  struct Row {
    Channel channel;
    const char* raw;
    const char* supportFolder;
    const char* logFolder;
  };
  for (const Row& row : {Row{Channel::development, "development", "ostrel-dev", "Ostrel Dev"},
                         Row{Channel::staging, "staging", "ostrel-staging", "Ostrel Staging"},
                         Row{Channel::production, "production", "ostrel", "Ostrel"}}) {
    EXPECT_EQ(ostrel::toString(row.channel), row.raw);
    EXPECT_EQ(ostrel::applicationSupportFolderName(row.channel), row.supportFolder);
    EXPECT_EQ(ostrel::logFolderName(row.channel), row.logFolder);
    EXPECT_EQ(ostrel::fromString<Channel>(row.raw), row.channel);
  }
}

TEST(Channel, FromStringIsExactAndCaseSensitive) {
  // Empty, wrong case, a leading blank, a shortened name and a trailing newline: parsing trims
  // nothing, so text read from a file or terminal must be trimmed first.
  for (const char* raw : {"", "Production", "STAGING", " development", "dev", "staging\n"}) {
    EXPECT_FALSE(ostrel::fromString<Channel>(raw).has_value()) << raw;
  }
}
