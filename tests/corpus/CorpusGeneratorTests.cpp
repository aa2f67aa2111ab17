/*
 * Runs the corpus generator as a separate program into a temporary home and checks the files it
 * leaves: a PNG and a JSON truth for each window. The helpers start the program, parse a truth,
 * read the image size straight from the PNG bytes and list the lines' texts. The tests compare
 * truth with image, one run with another, and ratio 1 with ratio 2, and check the exit statuses
 * for bad arguments.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "Processes.h"
#include "TemporaryHome.h"

using namespace ostrel::testing;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Every name goes after the one --only, so a single run draws them all. Callers check that there
// is a result before they read its exit status.
std::optional<FinishedProcess> generate(const fs::path& folder,
                                        const std::vector<std::string>& names) {
  std::vector<std::string> arguments{folder.string(), "--only"};
  arguments.insert(arguments.end(), names.begin(), names.end());
  return runProcess(OSTREL_CORPUS_GENERATOR_PATH, arguments, 120s);
}

// Text that is not JSON gives a discarded value instead of an exception, and is_object() is then
// false.
nlohmann::json truthOf(const fs::path& folder, const std::string& name) {
  return nlohmann::json::parse(readFile(folder / (name + ".json")), nullptr, false);
}

// Width and height from a PNG's header chunk.
std::pair<int, int> pngSize(const std::string& png) {
  // PNG numbers are big-endian: the bytes 00 00 02 9f make 671. The casts keep bytes of 0x80 and
  // above from turning negative where char is signed.
  auto number = [&](std::size_t at) {
    return (static_cast<unsigned char>(png[at]) << 24) |
           (static_cast<unsigned char>(png[at + 1]) << 16) |
           (static_cast<unsigned char>(png[at + 2]) << 8) | static_cast<unsigned char>(png[at + 3]);
  };
  // The signature (8 bytes), chunk length (4) and chunk type (4) come first, so the width is at 16
  // and the height at 20. Anything shorter than 24 bytes gives 0 x 0 and is not indexed.
  return png.size() < 24 ? std::pair{0, 0} : std::pair{number(16), number(20)};
}

// Keeps the order of the truth's lines, which the tests compare. A truth without "lines" throws,
// which fails the test.
std::vector<std::string> textsOf(const nlohmann::json& truth) {
  std::vector<std::string> texts;
  for (const auto& line : truth.at("lines")) texts.push_back(line.at("text"));
  return texts;
}

}  // namespace

// Each window's truth holds the texts its widgets show (the real onboarding window's among
// them), with boxes inside the image, in reading order.
TEST(CorpusGenerator, WritesEachWindowWithTheTextsItsWidgetsPainted) {
  TemporaryHome home;
  const fs::path out = home.path() / "corpus";
  struct Case {
    std::string name;
    std::vector<std::string> texts;  // in this order
  };
  const std::vector<Case> cases{
      {"dialog_confirm_light_1x", {"Copying files", "Keep both", "Cancel", "Replace"}},
      {"onboarding_light_1x",
       {"Welcome to Ostrel", "3 of 5 required permissions on", "Give Ostrel the access it needs.",
        "Microphone", "Camera", "Accessibility", "Grant access", "Open System Settings",
        "Continue for now"}},
      {"onboarding_dark_1x", {"Welcome to Ostrel", "Grant access", "Continue for now"}},
  };
  std::vector<std::string> names;
  for (const Case& c : cases) names.push_back(c.name);
  const auto run = generate(out, names);
  ASSERT_TRUE(run.has_value());
  ASSERT_EQ(run->exitStatus, 0) << run->standardError;

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const nlohmann::json truth = truthOf(out, c.name);
    ASSERT_TRUE(truth.is_object());
    EXPECT_EQ(truth.at("image"), c.name + ".png");
    const auto [width, height] = pngSize(readFile(out / (c.name + ".png")));
    EXPECT_EQ(truth.at("width_px"), width);
    EXPECT_EQ(truth.at("height_px"), height);
    EXPECT_EQ(truth.at("scale"), 1);
    // At scale 1 the width in CSS units and the width in pixels are the same number.
    EXPECT_EQ(truth.at("css_width"), width);
    EXPECT_EQ(truth.at("dropped_words"), 0);
    const auto tags = truth.at("tags").get<std::vector<std::string>>();
    EXPECT_NE(std::find(tags.begin(), tags.end(), "1x"), tags.end());
    for (const auto& line : truth.at("lines")) {
      // Left, top, right and bottom as fractions of the image. The strict comparisons also refuse
      // a box without width or height.
      const auto box = line.at("box").get<std::vector<double>>();
      ASSERT_EQ(box.size(), 4u);
      EXPECT_TRUE(0 <= box[0] && box[0] < box[2] && box[2] <= 1 && 0 <= box[1] && box[1] < box[3] &&
                  box[3] <= 1)
          << line.dump();
    }
    const std::vector<std::string> texts = textsOf(truth);
    // Each search starts at the previous match, so other lines may stand in between but the order
    // has to hold. A missing text leaves the starting point where it was, and the texts after it
    // are still checked.
    auto from = texts.begin();
    for (const std::string& expected : c.texts) {
      const auto found = std::find(from, texts.end(), expected);
      EXPECT_NE(found, texts.end()) << "\"" << expected << "\" missing or out of order";
      if (found != texts.end()) from = found;
    }
  }
}

// A window is drawn from its name's seed: two runs give the same files, and its grab at
// ratio 2 has twice the pixels and the same lines at the same places.
TEST(CorpusGenerator, SameWindowEveryRunAndAtBothRatios) {
  TemporaryHome home;
  const std::string name = "settings_dark_a";
  const auto first = generate(home.path() / "first", {name});
  // The bare name draws the window at both ratios; with "_1x" added only that one is written,
  // which the check for a "_2x" file below confirms.
  const auto second = generate(home.path() / "second", {name + "_1x"});
  ASSERT_TRUE(first && second);
  ASSERT_EQ(first->exitStatus, 0) << first->standardError;
  ASSERT_EQ(second->exitStatus, 0) << second->standardError;
  for (const std::string& file : {name + "_1x.png", name + "_1x.json"}) {
    EXPECT_EQ(readFile(home.path() / "first" / file), readFile(home.path() / "second" / file))
        << file;
  }
  EXPECT_FALSE(fs::exists(home.path() / "second" / (name + "_2x.png")));

  const nlohmann::json one = truthOf(home.path() / "first", name + "_1x");
  const nlohmann::json two = truthOf(home.path() / "first", name + "_2x");
  EXPECT_EQ(two.at("width_px"), 2 * one.at("width_px").get<int>());
  EXPECT_EQ(two.at("scale"), 2);
  EXPECT_EQ(two.at("css_width"), one.at("css_width"));
  // Has to stop the test on a difference, since the loop below uses one index for the lines of
  // both truths.
  ASSERT_EQ(textsOf(one), textsOf(two));
  for (std::size_t i = 0; i < one.at("lines").size(); ++i) {
    const auto a = one.at("lines")[i].at("box").get<std::vector<double>>();
    const auto b = two.at("lines")[i].at("box").get<std::vector<double>>();
    // The boxes are fractions of the image, so they should agree at both ratios. The tolerance of
    // 0.01 is 7 pixels in an image 700 pixels wide.
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(a[k], b[k], 0.01) << one.at("lines")[i].dump();
  }
}

// A name the generator does not know ends with 65, and a call without arguments with 64 and the
// usage on standard error.
TEST(CorpusGenerator, UnknownNameOrNoFolderIsAnError) {
  TemporaryHome home;
  const auto unknown = generate(home.path() / "out", {"no_such_window"});
  ASSERT_TRUE(unknown.has_value());
  EXPECT_EQ(unknown->exitStatus, 65);
  const auto usage = runProcess(OSTREL_CORPUS_GENERATOR_PATH, {}, 60s);
  ASSERT_TRUE(usage.has_value());
  EXPECT_EQ(usage->exitStatus, 64);
  EXPECT_NE(usage->standardError.find("usage: ostrel-ocr-corpus"), std::string::npos);
}
