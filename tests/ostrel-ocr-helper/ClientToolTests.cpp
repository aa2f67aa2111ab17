#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "HelperProcess.h"
#include "ImageCodec.h"
#include "Processes.h"
#include "TemporaryHome.h"

using namespace ostrel::testing;

namespace {

struct ToolRun {
  int status = -1;
  std::string output;  // standard output
  std::string error;   // standard error
};

ToolRun runTool(const std::vector<std::string>& arguments) {
  const auto finished = runProcess(OSTREL_CLIENT_TOOL_PATH, arguments);
  if (!finished) return {};
  return {finished->exitStatus, finished->standardOutput, finished->standardError};
}

// The error word of the JSON object a failing --json run prints on standard output.
std::string jsonError(const ToolRun& run) {
  const auto object = nlohmann::json::parse(run.output, nullptr, false);
  if (!object.is_object() || object.value("ok", true))
    return "(no error object: " + run.output + ")";
  EXPECT_EQ(object.value("exitStatus", -1), run.status) << run.output;
  return object.value("error", "");
}

std::filesystem::path writeBlankPng(const std::filesystem::path& folder) {
  auto bitmap = FocusedWindowOCRService::Bitmap::make(320, 200);
  for (int y = 0; y < bitmap->height(); ++y) {
    for (int x = 0; x < bitmap->width(); ++x) bitmap->row(y)[x] = 0xffffffff;
  }
  const auto png = FocusedWindowOCRService::encodePNG(*bitmap).value();
  const auto path = folder / "blank.png";
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  return path;
}

}  // namespace

TEST(ClientTool, EachFailureHasItsExitStatusWordAndMessage) {
  TemporaryHome home;
  std::ofstream(home.path() / "notes.txt") << "hello";
  const auto blank = writeBlankPng(home.path());
  std::ifstream whole(blank, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(whole)), std::istreambuf_iterator<char>());
  std::ofstream(home.path() / "truncated.png", std::ios::binary)
      << bytes.substr(0, bytes.size() / 2);

  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string word, message;
  };
  const Case cases[] = {
      {{"ping", "--channel", "staging"}, 69, "helper_unavailable", "not answering"},
      {{"recognize", blank.string()}, 69, "helper_unavailable", "OstrelOCRHelper --channel"},
      {{"recognize", (home.path() / "notes.txt").string()}, 65, "not_png", "is not a PNG file"},
      {{"recognize", (home.path() / "truncated.png").string()},
       65,
       "not_png",
       "is not a readable PNG"},
      {{"recognize", (home.path() / "missing.png").string()}, 66, "unreadable_file", "cannot read"},
      {{"ping", "--channel", "Production"}, 64, "usage", "--channel takes"},
      {{"recognize"}, 64, "usage", "needs a PNG file"},
      {{"frobnicate"}, 64, "usage", "unknown command frobnicate"},
      {{"window"}, 64, "usage", "window needs --pid"},
      {{"focused", "--timeout-ms", "0"}, 64, "usage", "positive whole number"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = c.arguments;
    SCOPED_TRACE(arguments.front());
    const ToolRun plain = runTool(arguments);
    EXPECT_EQ(plain.status, c.status) << plain.error;
    EXPECT_NE(plain.error.find(c.message), std::string::npos) << plain.error;
    EXPECT_TRUE(plain.output.empty()) << plain.output;
    arguments.push_back("--json");
    const ToolRun json = runTool(arguments);
    EXPECT_EQ(json.status, c.status);
    EXPECT_EQ(jsonError(json), c.word);
  }
}

TEST(ClientTool, HelpAndVersionAnswerWithoutAHelper) {
  const ToolRun help = runTool({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.output.starts_with("Usage: ostrel-ocr COMMAND")) << help.output;
  for (const char* part : {"recognize FILE.png", "--timeout-ms N", "Exit status:", "75"}) {
    EXPECT_NE(help.output.find(part), std::string::npos) << part;
  }
  const ToolRun version = runTool({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_TRUE(version.output.starts_with("ostrel-ocr ")) << version.output;
}

TEST(ClientTool, RecognizesThroughTheHelperAndAnnotatesTheImage) {
  TemporaryHome home;
  HelperProcess helper({});
  ASSERT_TRUE(waitForFile(home.dataHome() / "ostrel-dev/OCRHelper/ocr-helper.pid"));
  const std::string sample = fixturePath("dialog_prefs_light_a_1x.png").string();
  const auto annotated = home.path() / "annotated.png";

  ToolRun text = runTool({"recognize", sample, "--scale", "1", "--timeout-ms", "60000",
                          "--annotate", annotated.string()});
  EXPECT_EQ(text.status, 0) << text.error;
  EXPECT_NE(text.output.find("Display name"), std::string::npos) << text.output;
  auto png = readBytes(annotated);
  ASSERT_GT(png.size(), 8u);
  EXPECT_EQ(png[1], 'P');

  ToolRun json = runTool({"recognize", sample, "--json", "--timeout-ms", "60000"});
  EXPECT_EQ(json.status, 0) << json.error;
  EXPECT_TRUE(json.output.starts_with(R"({"v":2,"ok":true,"text":)")) << json.output;

  // A blank image is read, and holds no text: its own exit status, not a failure's.
  ToolRun blank =
      runTool({"recognize", writeBlankPng(home.path()).string(), "--timeout-ms", "60000"});
  EXPECT_EQ(blank.status, 1) << blank.error;
  EXPECT_NE(blank.error.find("no text found"), std::string::npos) << blank.error;

  ToolRun status = runTool({"ready"});
  EXPECT_EQ(status.status, 0);
  EXPECT_NE(status.output.find("state="), std::string::npos);
}

TEST(ClientTool, AHelperThatGivesUpIsATimeout) {
  TemporaryHome home;
  HelperProcess helper({.executable = OSTREL_HELPER_TEST_BUILD_PATH,
                        .environment = {{"OSTREL_TEST_ENGINE", "never"}}});
  ASSERT_TRUE(waitForFile(home.dataHome() / "ostrel-dev/OCRHelper/ocr-helper.pid"));
  const ToolRun run =
      runTool({"recognize", writeBlankPng(home.path()).string(), "--timeout-ms", "250", "--json"});
  EXPECT_EQ(run.status, 75) << run.error;
  EXPECT_EQ(jsonError(run), "timeout");
}
