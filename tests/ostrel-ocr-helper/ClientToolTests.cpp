#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>

#include "HelperProcess.h"
#include "TemporaryHome.h"

using namespace ostrel::testing;

namespace {

struct ToolRun {
  int status = -1;
  std::string output;  // standard output and standard error
};

ToolRun runTool(const std::string& arguments) {
  ToolRun run;
  FILE* pipe =
      ::popen((std::string(OSTREL_CLIENT_TOOL_PATH) + " " + arguments + " 2>&1").c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  while (std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe))
    run.output.append(buffer, got);
  int status = ::pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

}  // namespace

TEST(ClientTool, SaysClearlyWhenTheHelperIsNotRunningOrTheFileIsNoPng) {
  TemporaryHome home;
  ToolRun ping = runTool("ping --channel staging");
  EXPECT_EQ(ping.status, 69);
  EXPECT_NE(ping.output.find("not answering"), std::string::npos) << ping.output;

  std::ofstream(home.path() / "notes.txt") << "hello";
  ToolRun notPng = runTool("recognize '" + (home.path() / "notes.txt").string() + "'");
  EXPECT_EQ(notPng.status, 65);
  EXPECT_NE(notPng.output.find("is not a PNG file"), std::string::npos) << notPng.output;

  EXPECT_EQ(runTool("ping --channel Production").status, 64);
  EXPECT_EQ(runTool("recognize").status, 64);
  EXPECT_EQ(runTool("frobnicate").status, 64);
}

TEST(ClientTool, RecognizesThroughTheHelperAndAnnotatesTheImage) {
  TemporaryHome home;
  HelperProcess helper({});
  ASSERT_TRUE(waitForFile(home.dataHome() / "ostrel-dev/OCRHelper/ocr-helper.pid"));
  const std::string sample = fixturePath("dialog_prefs_light_a_1x.png").string();
  const auto annotated = home.path() / "annotated.png";

  ToolRun text = runTool("recognize '" + sample + "' --scale 1 --timeout-ms 60000 --annotate '" +
                         annotated.string() + "'");
  EXPECT_EQ(text.status, 0) << text.output;
  EXPECT_NE(text.output.find("Display name"), std::string::npos) << text.output;
  auto png = readBytes(annotated);
  ASSERT_GT(png.size(), 8u);
  EXPECT_EQ(png[1], 'P');

  ToolRun json = runTool("recognize '" + sample + "' --json --timeout-ms 60000");
  EXPECT_EQ(json.status, 0) << json.output;
  EXPECT_TRUE(json.output.starts_with(R"({"v":2,"ok":true,"text":)")) << json.output;

  ToolRun status = runTool("ready");
  EXPECT_EQ(status.status, 0);
  EXPECT_NE(status.output.find("state="), std::string::npos);
}
