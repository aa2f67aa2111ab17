/*
 * Pins down how a probe snapshot travels as text between a status command and its reader. A
 * snapshot is encoded as a JSON object, and decoding gives back either a complete snapshot or
 * nothing. Reading command output adds the search for the line that holds the object. The last
 * tests cover the command's arguments and the rule that decides in which polls the deep screen
 * probe is included.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "OstrelPermissionsCore/OstrelPermissionsHelperSupport.h"
#include "OstrelPermissionsCore/ProbeSnapshot.h"

namespace {

using namespace OstrelPermissionsHelperSupport;

constexpr const char* allTrue =
    R"({"screenRecording":true,"accessibility":true,"keyboardPost":true,"keyboardListen":true,)"
    R"("microphone":true,"camera":true,"calendar":true})";

ProbeSnapshot everyFlag(bool value) {
  return {value, value, value, value, value, value, value};
}

TEST(ProbeSnapshot, EncodesTheSevenMembersInFieldOrder) {
  const ProbeSnapshot snapshot{true, false, true, false, false, true, false};
  // The comparison is on the text itself, so member order and the lack of spaces count, not just
  // the values.
  EXPECT_EQ(encode(snapshot),
            R"({"screenRecording":true,"accessibility":false,"keyboardPost":true,)"
            R"("keyboardListen":false,"microphone":false,"camera":true,"calendar":false})");
  // Every single flag survives a round trip on its own.
  for (int field = 0; field < 7; ++field) {
    ProbeSnapshot one;
    bool* flags[] = {&one.screenRecording, &one.accessibility, &one.keyboardPost,
                     &one.keyboardListen,  &one.microphone,    &one.camera,
                     &one.calendar};
    *flags[field] = true;
    // A flag written under one key but read from another would come back in the wrong field and
    // fail here.
    EXPECT_EQ(decodeProbeSnapshot(encode(one)), one) << field;
  }
}

TEST(ProbeSnapshot, DecodesStrictly) {
  EXPECT_EQ(decodeProbeSnapshot(allTrue), everyFlag(true));

  const nlohmann::json complete = nlohmann::json::parse(allTrue);
  struct Case {
    const char* name;
    nlohmann::json object;
    bool readable;
  };
  // Both helpers change a copy, so every case differs from the complete object in one member.
  auto with = [&](const char* key, nlohmann::json value) {
    nlohmann::json changed = complete;
    changed[key] = std::move(value);
    return changed;
  };
  auto without = [&](const char* key) {
    nlohmann::json changed = complete;
    changed.erase(key);
    return changed;
  };
  // One missing member or one value that is not a JSON boolean makes the whole object unreadable.
  // Unknown members and a different order do no harm.
  const Case cases[] = {
      {"missing keyboardPost", without("keyboardPost"), false},
      {"microphone is 1", with("microphone", 1), false},
      {"camera is \"true\"", with("camera", "true"), false},
      {"calendar is null", with("calendar", nullptr), false},
      {"extra member version", with("version", 2), true},
      {"members in another order",
       nlohmann::json::parse(
           R"({"calendar":true,"camera":true,"microphone":true,"keyboardListen":true,)"
           R"("keyboardPost":true,"accessibility":true,"screenRecording":true})"),
       true},
      {"an array", nlohmann::json::array({true}), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decodeProbeSnapshot(c.object.dump()).has_value(), c.readable) << c.name;
  }
  // "true" is valid JSON but no object, and the last text is an object with six members missing.
  for (const char* text : {"", "{", "true", "not json", R"({"screenRecording":true})"}) {
    EXPECT_EQ(decodeProbeSnapshot(text), std::nullopt) << text;
  }
}

TEST(ProbeSnapshot, StatusOutputIsReadFromTheFirstNonEmptyLine) {
  const std::string object = allTrue;
  struct Case {
    const char* name;
    std::string output;
    bool readable;
  };
  // Empty lines are skipped and text after the object's line is ignored. With "probe starting" in
  // front, that line is the first non-empty one, so the object below it is not looked for. The
  // last case drops the closing brace.
  const Case cases[] = {
      {"object alone", object, true},
      {"object and line feed", object + "\n", true},
      {"two empty lines, object, other text", "\n\n" + object + "\ndone\n", true},
      {"carriage return line ends", object + "\r\n" + "done\r\n", true},
      {"log message first", "probe starting\n" + object + "\n", false},
      {"empty output", "", false},
      {"only line feeds", "\n\n\n", false},
      {"object cut short", object.substr(0, object.size() - 1) + "\n", false},
  };
  for (const Case& c : cases) {
    const auto snapshot = snapshotFromStatusOutput(c.output);
    EXPECT_EQ(snapshot.has_value(), c.readable) << c.name;
    // EXPECT_EQ does not end the test on a mismatch, so the optional is checked again before it is
    // dereferenced.
    if (c.readable && snapshot) {
      EXPECT_EQ(*snapshot, everyFlag(true)) << c.name;
    }
  }
}

TEST(StatusCommandLine, Arguments) {
  EXPECT_EQ(permissionStatusCLIArguments(false), std::vector<std::string>{"--permission-status"});
  // The outer parentheses keep the macro from splitting the braced list at its comma.
  EXPECT_EQ(permissionStatusCLIArguments(true),
            (std::vector<std::string>{"--permission-status", "--with-screen-probe"}));
}

TEST(StatusCommandLine, DeepScreenProbeCadence) {
  EXPECT_EQ(deepScreenProbePollInterval, 4);
  struct Case {
    std::int64_t pollIndex;
    std::int64_t interval;
    bool deep;
  };
  // An interval of zero or less means every poll, and has to be handled before any division by it.
  // Otherwise the index must be a multiple: 8 is one of 4, while 5 and -3 are not. INT64_MIN is a
  // multiple of 4, INT64_MAX leaves 3.
  const Case notGranted[] = {
      {0, 4, true}, {4, 4, true},  {5, 4, false},        {8, 4, true},
      {7, 0, true}, {7, -3, true}, {-4, 4, true},        {-3, 4, false},
      {0, 0, true}, {3, 1, true},  {INT64_MIN, 4, true}, {INT64_MAX, 4, false},
  };
  const ProbeSnapshot nothing;
  for (const Case& c : notGranted) {
    EXPECT_EQ(shouldIncludeDeepScreenProbe(nothing, c.pollIndex, c.interval), c.deep)
        << "index " << c.pollIndex << " interval " << c.interval;
  }
  ProbeSnapshot screenGranted;
  screenGranted.screenRecording = true;
  // With the screen already granted the same table must give false throughout, so `deep` is not
  // consulted.
  for (const Case& c : notGranted) {
    EXPECT_FALSE(shouldIncludeDeepScreenProbe(screenGranted, c.pollIndex, c.interval))
        << "index " << c.pollIndex << " interval " << c.interval;
  }
}

}  // namespace
