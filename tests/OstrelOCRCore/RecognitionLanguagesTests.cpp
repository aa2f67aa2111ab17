/*
 * Pins down how a language setting becomes a list of recognition models. The first table gives
 * parseLanguages whole strings and expects either the model names in order or nothing. The second
 * gives languagesForLocale invented environments and installed models, and expects names joined by
 * plus signs, the form parseLanguages reads.
 */
#include <gtest/gtest.h>

#include <map>

#include "RecognitionLanguages.h"

using namespace FocusedWindowOCRService;

TEST(RecognitionLanguages, OnlyPlainModelNamesPass) {
  struct Case {
    std::string languages;
    std::optional<std::vector<std::string>> models;
  };
  // One bad part rejects the whole string: "deu+" ends in an empty name, 33 letters are too long
  // and five models too many. A repeated name is dropped instead.
  const Case cases[] = {
      {"deu+eng", std::vector<std::string>{"deu", "eng"}},
      {"chi_sim", std::vector<std::string>{"chi_sim"}},
      {"eng+eng", std::vector<std::string>{"eng"}},
      {"", std::nullopt},
      {"deu+", std::nullopt},
      {"../eng", std::nullopt},
      {"script/Latin", std::nullopt},
      {"eng deu", std::nullopt},
      {std::string(33, 'a'), std::nullopt},
      {"a+b+c+d+e", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parseLanguages(c.languages), c.models) << c.languages;
}

TEST(RecognitionLanguages, TheLocaleChoosesAmongInstalledModelsThenEnglish) {
  struct Case {
    std::map<std::string_view, std::string> environment;
    std::vector<std::string> installed;
    std::string languages;
  };
  const std::vector<std::string> many{"chi_tra", "deu", "eng", "fra", "srp_latn"};
  const Case cases[] = {
      {{{"LANG", "de_DE.UTF-8"}}, many, "deu+eng"},
      {{{"LANG", "de_DE.UTF-8"}}, {"eng"}, "eng"},  // no German model: English only
      {{{"LANG", "C.UTF-8"}}, many, "eng"},
      {{}, many, "eng"},
      {{{"LANG", "en_GB.UTF-8"}}, many, "eng"},
      // The first variable that is set decides; LANGUAGE lists several.
      {{{"LC_ALL", "fr_FR.UTF-8"}, {"LANG", "de_DE.UTF-8"}}, many, "fra+eng"},
      {{{"LANGUAGE", "de_AT:fr:en"}, {"LANG", "C"}}, many, "deu+fra+eng"},
      {{{"LANG", "zh_TW.UTF-8"}}, many, "chi_tra+eng"},
      {{{"LANG", "sr_RS.UTF-8@latin"}}, many, "srp_latn+eng"},
  };
  for (const Case& c : cases) {
    // Looks names up in the case's map, so the real environment of the test run cannot change the
    // outcome.
    const auto variable = [&](std::string_view name) -> std::optional<std::string> {
      const auto found = c.environment.find(name);
      if (found == c.environment.end()) return std::nullopt;
      return found->second;
    };
    EXPECT_EQ(languagesForLocale(variable, c.installed), c.languages) << c.languages;
  }
}
