/*
 * Runs ostrel-ocr as a separate program and checks its exit status, standard output and standard
 * error, mostly against a real helper process. Each test makes its TemporaryHome first, when it
 * needs one, and then starts a RunningHelper in it; runTool() reaches that helper when it is given
 * the development channel's environment. Tests that depend on what is read call waitUntilReady()
 * first or give the tool a long time limit. Failures are checked twice over, as a message for
 * people and as a word in the JSON object. The last test is about the helper's own life: a lost
 * socket, and a newer helper taking over.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <thread>

#include "HelperProcess.h"
#include "ImageCodec.h"
#include "OstrelOCRCore/HelperConnection.h"
#include "OstrelOCRCore/OstrelOCRHelperSupport.h"
#include "Processes.h"
#include "TemporaryHome.h"
#include "XvfbServer.h"
#include "ostrel/UniqueFd.h"

using namespace ostrel::testing;
namespace fs = std::filesystem;

namespace {

using Environment = std::vector<std::pair<std::string, std::string>>;

// The status stays -1 when the tool could not be run to its end, which matches none of the
// expected statuses. json() gives a discarded value, not an exception, for output that is not
// JSON.
struct ToolRun {
  int status = -1;
  std::string output;  // standard output
  std::string error;   // standard error
  nlohmann::json json() const { return nlohmann::json::parse(output, nullptr, false); }
};

// ostrel-ocr with this process's environment plus `environment` (an empty value counts as
// unset), standard input from `input` when given.
ToolRun runTool(const std::vector<std::string>& arguments, const Environment& environment = {},
                const std::optional<fs::path>& input = std::nullopt,
                const fs::path& tool = OSTREL_CLIENT_TOOL_PATH) {
  // Owns the descriptor until the tool has finished. Without an input it holds -1, and the tool's
  // standard input is left at the default of SpawnOptions.
  ostrel::UniqueFd in(input ? ::open(input->c_str(), O_RDONLY | O_CLOEXEC) : -1);
  ostrel::SpawnOptions options{
      .executable = tool.string(), .arguments = arguments, .environment = environment};
  if (in) options.standardInput = ostrel::ChildStream::to(in.get());
  const auto finished = ostrel::runToEnd(options, std::chrono::minutes(2), true);
  if (!finished) return {};
  return {finished->exitStatus, finished->standardOutput, finished->standardError};
}

// The error word of the JSON object a failing --json run prints on standard output.
std::string jsonError(const ToolRun& run) {
  // Returns a text that holds the output when there is no error object, so the caller's comparison
  // fails and shows what was printed. A missing "ok" counts as true and therefore as no error. On
  // the way it checks that the exit status in the object is the one the process really ended with.
  const auto object = run.json();
  if (!object.is_object() || object.value("ok", true))
    return "(no error object: " + run.output + ")";
  EXPECT_EQ(object.value("exitStatus", -1), run.status) << run.output;
  EXPECT_EQ(object.value("version", 0), 1) << run.output;
  return object.value("error", "");
}

void writeBytes(const fs::path& path, std::string_view bytes) {
  // The stream is a temporary, closed at the end of this statement, so the bytes are in the file
  // before a tool is started on it.
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

fs::path writeBlankPng(const fs::path& folder) {
  auto bitmap = FocusedWindowOCRService::Bitmap::make(320, 200);
  for (int y = 0; y < bitmap->height(); ++y) {
    // With all bits set the pixel is opaque white, whatever the order of its channels.
    for (int x = 0; x < bitmap->width(); ++x) bitmap->row(y)[x] = 0xffffffff;
  }
  const auto png = FocusedWindowOCRService::encodePNG(*bitmap).value();
  const auto path = folder / "blank.png";
  writeBytes(path, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
  return path;
}

// The first `length` bytes of a valid PNG whose header claims `width` x `height` pixels.
std::string pngHeader(std::uint32_t width, std::uint32_t height) {
  // The length is given because the literal contains null bytes, at which it would otherwise be
  // cut. The 16 bytes are the signature (8), the chunk length 13 (4) and the chunk type (4).
  std::string bytes("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
  for (std::uint32_t value : {width, height}) {
    // Highest byte first, as PNG wants it: 100,000 is 0x186a0 and becomes 00 01 86 a0.
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<char>(value >> shift));
  }
  // The rest of the 13 header bytes, with 8 bits a channel and colour type 2 (RGB), then four zero
  // bytes in the checksum's place: 33 bytes in all.
  bytes += std::string("\x08\x02\0\0\0", 5) + std::string(4, '\0');
  return bytes;
}

// The tests put both the expected and the printed text through this. The pattern is the dash's
// three UTF-8 bytes, as std::regex goes through a std::string byte by byte.
std::string withoutDash(std::string text) {
  // The title's en dash reads as a hyphen, which is no fault of the language.
  return std::regex_replace(text, std::regex("\xE2\x80\x93"), "-");
}

// A helper for the development channel, answering once it is up.
class RunningHelper {
 public:
  // startAfresh() builds the options, so the old PID file is gone before the process starts and
  // the wait below can only see the new one. A fatal assertion cannot be used in a constructor; a
  // helper that does not come up is recorded as a failure and the test goes on.
  explicit RunningHelper(const TemporaryHome& home, Environment environment = {},
                         std::string executable = OSTREL_HELPER_PATH)
      : process_(startAfresh(home, std::move(executable), std::move(environment))) {
    EXPECT_TRUE(waitForFile(pidFile(home)));
  }
  // Waits until the accurate level is warm, so that what is read does not depend on when.
  void waitUntilReady() {
    using namespace OstrelOCRHelperSupport;
    // A steady clock, so that a change of the system time neither shortens nor stretches the 60
    // seconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      auto reply = exchange(socketURL(ostrel::Channel::development),
                            RequestHeader{.v = protocolVersion, .cmd = "ready"});
      // No reply and a reply of "warming" both mean to ask again after 50 ms. Any other state ends
      // the wait, not just the accurate one.
      if (reply && reply->state != FocusedWindowOCRService::RecognitionState::warming) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ADD_FAILURE() << "the helper did not warm up";
  }
  pid_t pid() const { return process_.pid(); }
  // Empty when the helper did not exit in time. An empty optional equals no number, so comparing
  // it with an expected status fails as it should.
  std::optional<int> waitForExit(std::chrono::milliseconds timeout) {
    return process_.waitForExit(timeout);
  }

 private:
  // The path belongs to the development channel, the same one whose socket waitUntilReady() asks.
  static fs::path pidFile(const TemporaryHome& home) {
    return home.dataHome() / "ostrel-dev/OCRHelper/ocr-helper.pid";
  }
  // An earlier helper's PID file would make this one look started before it listens.
  static HelperProcess::Options startAfresh(const TemporaryHome& home, std::string executable,
                                            Environment environment) {
    // There is usually no such file, and that is no failure.
    std::error_code ignored;
    fs::remove(pidFile(home), ignored);
    return {.executable = std::move(executable), .environment = std::move(environment)};
  }
  HelperProcess process_;
};

// For runs of the tool that have to reach a RunningHelper.
const Environment development{{"OSTREL_OCR_HELPER_CHANNEL", "development"}};

}  // namespace

// Runs every row twice. The plain run has to explain itself on standard error and leave standard
// output empty; the run with --json has to end with the same status and name the error word.
TEST(ClientTool, EachFailureHasItsExitStatusWordAndMessage) {
  TemporaryHome home;
  writeBytes(home.path() / "notes.txt", "hello");
  const auto blank = writeBlankPng(home.path());
  const std::string bytes = readFile(blank);
  // Half the file still has the PNG signature, so it is known as a PNG and then fails to decode,
  // unlike notes.txt, which is no image at all.
  writeBytes(home.path() / "truncated.png", bytes.substr(0, bytes.size() / 2));
  // 33 bytes that claim 10,000,000,000 pixels, about 40 GB at four bytes each. The refusal has to
  // come from the header's numbers, since no pixels follow.
  writeBytes(home.path() / "huge.png", pngHeader(100'000, 100'000));
  // An image file longer than any the tool reads, without writing its bytes.
  {
    std::ofstream(home.path() / "long.png", std::ios::binary) << pngHeader(10, 10);
    // 300 << 20 is 314,572,800 bytes, above the 268,435,456 (256 << 20) that the expected message
    // names. The added part is a hole that reads as zeros.
    fs::resize_file(home.path() / "long.png", 300u << 20);
  }

  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string word, message;
    // Last and with a default, so that only the rows that need an environment give one.
    Environment environment = {};
  };
  const std::string folder = home.path().string();
  // The statuses follow sysexits.h: 64 for wrong usage, 65 for bad input data, 66 for input that
  // cannot be opened, 69 for a service that is not there.
  const Case cases[] = {
      {{"ping", "--channel", "staging"}, 69, "helper_unavailable", "not answering"},
      // Built, not installed: the helper program of this build, for the right channel.
      {{"recognize", blank.string()},
       69,
       "helper_unavailable",
       "start it with: " OSTREL_HELPER_PATH " --channel staging",
       {{"OSTREL_OCR_HELPER_CHANNEL", "staging"}}},
      {{"recognize", folder + "/notes.txt"}, 65, "not_image", "is not an image ostrel-ocr reads"},
      {{"recognize", folder + "/truncated.png"}, 65, "not_image", "is not a readable PNG"},
      {{"recognize", folder + "/huge.png"}, 65, "too_large", "100000 x 100000 pixels"},
      {{"recognize", folder + "/long.png"}, 65, "too_large", "reads at most 268,435,456 bytes"},
      {{"recognize", folder + "/missing.png"}, 66, "unreadable_file", "cannot read"},
      {{"recognize", folder}, 66, "unreadable_file", "it is a directory"},
      {{"recognize", "--local", folder}, 66, "unreadable_file", "it is a directory"},
      {{"ping", "--channel", "Production"}, 64, "usage", "--channel takes"},
      {{"ping"},
       64,
       "usage",
       "OSTREL_OCR_HELPER_CHANNEL is \"Production\"",
       {{"OSTREL_OCR_HELPER_CHANNEL", "Production"}}},
      {{"recognize"}, 64, "usage", "needs an image file, or - for standard input"},
      {{"recognize", blank.string(), "--lang", "deu+../eng"}, 64, "usage", "--lang takes"},
      {{"frobnicate"}, 64, "usage", "unknown command frobnicate"},
      {{"window"}, 64, "usage", "window needs --pid"},
      {{"focused", "--timeout-ms", "0"}, 64, "usage", "positive whole number"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = c.arguments;
    SCOPED_TRACE(arguments.front() + " " + (arguments.size() > 1 ? arguments[1] : ""));
    const ToolRun plain = runTool(arguments, c.environment);
    EXPECT_EQ(plain.status, c.status) << plain.error;
    EXPECT_NE(plain.error.find(c.message), std::string::npos) << plain.error;
    EXPECT_TRUE(plain.output.empty()) << plain.output;
    arguments.push_back("--json");
    const ToolRun json = runTool(arguments, c.environment);
    EXPECT_EQ(json.status, c.status);
    EXPECT_EQ(jsonError(json), c.word);
  }
  // The two output forms exclude each other. The refusal itself still comes as a JSON object.
  const ToolRun both = runTool({"recognize", blank.string(), "--json", "--raw"});
  EXPECT_EQ(both.status, 64);
  EXPECT_EQ(jsonError(both), "usage");
}

// No helper is started here, so an answer with status 0 shows that neither option needs one.
TEST(ClientTool, HelpAndVersionAnswerWithoutAHelper) {
  const ToolRun help = runTool({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.output.starts_with("Usage: ostrel-ocr COMMAND")) << help.output;
  for (const char* part : {"recognize FILE|-", "--timeout-ms N", "--lang LANGS", "--copy", "--raw",
                           "Exit status:", "75", "78", "JSON:", "\"version\":1"}) {
    EXPECT_NE(help.output.find(part), std::string::npos) << part;
  }
  const ToolRun version = runTool({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_TRUE(version.output.starts_with("ostrel-ocr ")) << version.output;
}

// As installed: ostrel-ocr in <prefix>/bin beside the package's unit in lib/systemd/user.
TEST(ClientTool, TheInstalledToolTalksToTheServiceItsPackageRuns) {
  TemporaryHome home;
  const fs::path prefix = home.path() / "usr";
  const fs::path tool = prefix / "bin/ostrel-ocr";
  fs::create_directories(tool.parent_path());
  fs::copy_file(OSTREL_CLIENT_TOOL_PATH, tool);
  // Two levels up from the built tool is the build folder, where the packaging directory with the
  // finished unit lies.
  const fs::path built = fs::path(OSTREL_CLIENT_TOOL_PATH).parent_path().parent_path();
  const fs::path unit = prefix / "lib/systemd/user/ostrel-ocr-helper@.service";
  fs::create_directories(unit.parent_path());
  fs::copy_file(built / "packaging/ostrel-ocr-helper@.service", unit);

  const std::string unitText = readFile(unit);
  std::smatch instance;
  // The channel is taken from the unit itself, so the test follows whatever the package sets.
  // systemd replaces %i with the instance name, so this same word ends up after --channel.
  ASSERT_TRUE(std::regex_search(unitText, instance, std::regex("DefaultInstance=(\\w+)")));
  ASSERT_NE(unitText.find(" --channel %i\n"), std::string::npos) << unitText;
  const std::string channel = instance[1];
  // An empty value counts as unset, which leaves the tool to find the channel by itself.
  const Environment noChannel{{"OSTREL_OCR_HELPER_CHANNEL", ""}};

  // Run before any helper exists: the failure has to name the unit's channel and the systemctl
  // command for that instance.
  const ToolRun down = runTool({"ping", "--json"}, noChannel, std::nullopt, tool);
  EXPECT_EQ(down.status, 69);
  EXPECT_NE(down.error.find("the OCR helper for channel " + channel + " is not answering"),
            std::string::npos)
      << down.error;
  EXPECT_NE(down.error.find("start it with: systemctl --user start ostrel-ocr-helper@" + channel +
                            ".service"),
            std::string::npos)
      << down.error;

  // The helper as the unit starts it; the tool finds it without being told the channel.
  HelperProcess helper({.arguments = {"--channel", channel}});
  const auto channelValue = ostrel::fromString<ostrel::Channel>(channel);
  ASSERT_TRUE(channelValue);
  // Without this wait the ping could come before the helper listens and fail with 69 again.
  ASSERT_TRUE(waitForFile(OstrelOCRHelperSupport::pidURL(*channelValue)));
  const ToolRun up = runTool({"ping"}, noChannel, std::nullopt, tool);
  EXPECT_EQ(up.status, 0) << up.error;
  EXPECT_NE(up.output.find("ready="), std::string::npos) << up.output;
}

// Follows one known dialog through the tool's output forms: the JSON result compared with the
// fixture's truth, the raw protocol reply, the helper's state, and an image that has no text.
TEST(ClientTool, EveryResultHasOneVersionedJSONForm) {
  TemporaryHome home;
  RunningHelper helper(home);
  helper.waitUntilReady();
  const fs::path sample = fixturePath("dialog_prefs_light_a_1x.png");
  const auto truth = nlohmann::json::parse(readFile(fixturePath("dialog_prefs_light_a_1x.json")));

  const ToolRun run =
      runTool({"recognize", sample.string(), "--json", "--timeout-ms", "60000"}, development);
  ASSERT_EQ(run.status, 0) << run.error;
  const auto result = run.json();
  ASSERT_TRUE(result.is_object()) << run.output;
  EXPECT_EQ(result["version"], 1);
  EXPECT_EQ(result["ok"], true);
  EXPECT_EQ(result["image"],
            (nlohmann::json{{"width", 671}, {"height", 572}, {"pointPixelScale", 1.0}}));
  EXPECT_EQ(result["recognizer"], "accurate");
  EXPECT_GE(result["elapsedMs"].get<int>(), 0);
  EXPECT_EQ(result["file"], sample.string());
  const auto& lines = result["lines"];
  ASSERT_TRUE(lines.is_array());
  std::string joined;
  for (const auto& line : lines)
    joined += (joined.empty() ? "" : "\n") + line["text"].get<std::string>();
  // The text is exactly the lines joined by line breaks, with none at the end.
  EXPECT_EQ(joined, result["text"]);

  // "Display name" where the window drew it: pixel boxes from the top-left corner, and the
  // protocol's own rectangle beside them.
  nlohmann::json truthBox;
  // The truth's box holds fractions of the image, left and top first. It stays null if no line
  // matches, and the assertion below then stops the test before the box is indexed.
  for (const auto& line : truth["lines"]) {
    if (line["text"].get<std::string>().starts_with("Display name")) truthBox = line["box"];
  }
  ASSERT_FALSE(truthBox.is_null());
  bool found = false;
  for (const auto& line : lines) {
    if (!line["text"].get<std::string>().starts_with("Display name")) continue;
    found = true;
    const auto& box = line["box"];
    // Dividing by the image's size turns pixels into the truth's fractions. A tolerance of 0.02 is
    // about 11 pixels of the 572 in height and 13 of the 671 in width.
    EXPECT_NEAR(box["y"].get<double>() / 572, truthBox[1].get<double>(), 0.02) << line;
    EXPECT_NEAR(box["x"].get<double>() / 671, truthBox[0].get<double>(), 0.02) << line;
    const auto& rect = line["rect"];
    // The protocol's rectangle is in fractions measured from the bottom edge, so its y plus its
    // height is the top of the line. A box that starts at pixel 143 of 572 is a quarter of the way
    // down, and its rectangle has to reach 0.75.
    EXPECT_NEAR(rect["y"].get<double>() + rect["height"].get<double>(),
                1 - box["y"].get<double>() / 572, 0.01)
        << line;
    ASSERT_TRUE(line["words"].is_array()) << line;
    ASSERT_GE(line["words"].size(), 2u) << line;
    const auto& word = line["words"][0];
    EXPECT_EQ(word["text"], "Display");
    EXPECT_GE(word["box"]["x"].get<int>(), box["x"].get<int>());
    EXPECT_GT(word["confidence"].get<double>(), 0.5);
    EXPECT_LE(word["confidence"].get<double>(), 1.0);
  }
  // Without this check the test would pass when no line matched, as none of the comparisons in the
  // loop would have run.
  EXPECT_TRUE(found) << run.output;

  // The protocol's reply as it is, for whoever wants it: no words it did not ask for.
  const ToolRun raw =
      runTool({"recognize", sample.string(), "--raw", "--timeout-ms", "60000"}, development);
  EXPECT_EQ(raw.status, 0);
  // Compared as text rather than parsed, so the order of the keys and the protocol's version are
  // checked too.
  EXPECT_TRUE(raw.output.starts_with(R"({"v":2,"ok":true,"text":)")) << raw.output;
  EXPECT_EQ(raw.output.find("lineWords"), std::string::npos);

  const ToolRun status = runTool({"ready", "--json"}, development);
  EXPECT_EQ(status.json()["version"], 1) << status.output;
  EXPECT_EQ(status.json()["state"], "accurateReady") << status.output;

  // Read, and no text in it: a result of its own, not a failure.
  const ToolRun blank =
      runTool({"recognize", writeBlankPng(home.path()).string(), "--json", "--timeout-ms", "60000"},
              development);
  // Status 1 sets "nothing to read" apart from the failures, while "ok" stays true and the text is
  // empty.
  EXPECT_EQ(blank.status, 1) << blank.error;
  EXPECT_EQ(blank.json()["ok"], true);
  EXPECT_EQ(blank.json()["text"], "");
  EXPECT_NE(blank.error.find("no text found"), std::string::npos) << blank.error;
}

// Converts one sample to each format and reads it by name and through standard input, where the
// tool is given no file name. Both ways have to print the same text.
TEST(ClientTool, ReadsEveryImageFormatFromAFileOrStandardInput) {
  TemporaryHome home;
  RunningHelper helper(home);
  helper.waitUntilReady();
  const std::string sample = fixturePath("dialog_prefs_light_a_1x.png").string();
  const auto annotated = home.path() / "annotated.png";
  for (const std::string format : {"png", "jpg", "webp", "tif", "bmp", "ppm"}) {
    SCOPED_TRACE(format);
    const fs::path file = home.path() / ("form." + format);
    // ImageMagick keeps the top 200 rows, which is enough for the "Display name" line; +repage
    // drops the offset that the crop would otherwise leave in the file.
    ASSERT_EQ(runCommand({"convert", sample, "-crop", "671x200+0+0", "+repage", file.string()})
                  .exitStatus,
              0);
    const ToolRun named = runTool(
        {"recognize", file.string(), "--timeout-ms", "60000", "--annotate", annotated.string()},
        development);
    EXPECT_EQ(named.status, 0) << named.error;
    EXPECT_NE(named.output.find("Display name"), std::string::npos) << named.output;
    const ToolRun piped = runTool({"recognize", "-", "--timeout-ms", "60000"}, development, file);
    EXPECT_EQ(piped.output, named.output);
    EXPECT_EQ(readBytes(annotated).at(1), 'P');  // the annotated copy is a PNG
  }
}

// Reads one German window four ways: with a helper in a German locale, with one in a neutral
// locale, with the languages asked for in the request, and with a language that has no model.
TEST(ClientTool, ReadsInTheLanguagesItIsAskedFor) {
  TemporaryHome home;
  const std::string german = fixturePath("german_settings_light_1x.png").string();
  const auto fixture =
      nlohmann::json::parse(readFile(fixturePath("german_settings_light_1x.json")));
  std::string truth;
  for (const auto& line : fixture["lines"]) {
    // The lines joined as the tool prints them. The comparisons add the one line break that ends
    // its output.
    truth += (truth.empty() ? "" : "\n") + line["text"].get<std::string>();
  }
  {
    // The user's locale is German: the helper reads German without being told.
    RunningHelper helper(home, {{"LANG", "de_DE.UTF-8"},
                                {"LC_ALL", ""},
                                {"LANGUAGE", ""},
                                {"LC_MESSAGES", ""},
                                {"OSTREL_OCR_LANGUAGES", ""}});
    // LC_ALL and LC_MESSAGES outrank LANG, so the helper above gets them emptied; otherwise a
    // value from the machine running the test could win over the German locale.
    const ToolRun local = runTool({"recognize", german, "--timeout-ms", "60000"}, development);
    EXPECT_EQ(withoutDash(local.output), withoutDash(truth) + "\n") << local.error;
  }
  // The first helper went out of scope with its block, so this one has the channel to itself.
  RunningHelper helper(
      home, {{"LANG", "C.UTF-8"}, {"LC_ALL", ""}, {"LANGUAGE", ""}, {"OSTREL_OCR_LANGUAGES", ""}});
  const ToolRun english = runTool({"recognize", german, "--timeout-ms", "60000"}, development);
  // The same image and request as before, now without German: the ö and ß of this word are not
  // expected in the reading.
  EXPECT_EQ(english.output.find("Größe"), std::string::npos) << english.output;
  const ToolRun asked =
      runTool({"recognize", german, "--lang", "deu+eng", "--timeout-ms", "60000"}, development);
  EXPECT_EQ(withoutDash(asked.output), withoutDash(truth) + "\n") << asked.error;

  // One missing language refuses the whole request, although English is there. The helper's
  // refusal and the --local reading below end with the same status, 78.
  const ToolRun missing = runTool(
      {"recognize", german, "--lang", "xyz+eng", "--json", "--timeout-ms", "60000"}, development);
  EXPECT_EQ(missing.status, 78);
  EXPECT_EQ(jsonError(missing), "language_unavailable");
  const ToolRun local = runTool({"recognize", german, "--local", "--lang", "xyz"}, development);
  EXPECT_EQ(local.status, 78);
  EXPECT_NE(local.error.find("no Tesseract model for \"xyz\""), std::string::npos) << local.error;
}

// The helper has a folder with just one model. A request for two languages has to fail by name,
// and the next request, which asks for no language, still has to be read.
TEST(ClientTool, AHelperWithoutTheLanguagesSaysSo) {
  TemporaryHome home;
  // A tessdata folder with English alone.
  const fs::path tessdata = home.path() / "tessdata";
  fs::create_directories(tessdata);
  // A link instead of a copy; it needs Tesseract 5's English model installed at this path.
  fs::create_symlink("/usr/share/tesseract-ocr/5/tessdata/eng.traineddata",
                     tessdata / "eng.traineddata");
  RunningHelper helper(home, {{"OSTREL_TESSDATA_DIR", tessdata.string()}});
  const ToolRun run = runTool({"recognize", fixturePath("german_settings_light_1x.png").string(),
                               "--lang", "deu+eng", "--timeout-ms", "60000"},
                              development);
  EXPECT_EQ(run.status, 78);
  EXPECT_NE(run.error.find("cannot read in deu+eng"), std::string::npos) << run.error;
  // The helper goes on reading what it has.
  const ToolRun english = runTool(
      {"recognize", fixturePath("dialog_prefs_light_a_1x.png").string(), "--timeout-ms", "60000"},
      development);
  EXPECT_EQ(english.status, 0) << english.error;
  EXPECT_NE(english.output.find("Display name"), std::string::npos);
}

// Needs no helper, since every run here uses --local. It checks the order in which things are
// refused and the two separate time limits.
TEST(ClientTool, LocalReadingsCheckFirstAndWarmUpWithinTheirOwnAllowance) {
  TemporaryHome home;
  const Environment noDesktop{
      {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"OSTREL_WINDOW_SYSTEM", ""}};
  // No display: said at once, although one millisecond would not warm anything up.
  const ToolRun focused = runTool({"focused", "--local", "--timeout-ms", "1", "--json"}, noDesktop);
  EXPECT_EQ(focused.status, 3) << focused.error;
  EXPECT_EQ(jsonError(focused), "no_display");
  // Linux gives no process an id above 4,194,304, so this one cannot exist. The error names the
  // process although there is no display either, so the process is looked up first.
  const ToolRun window = runTool({"window", "--pid", "999999999", "--local", "--json"}, noDesktop);
  EXPECT_EQ(window.status, 3) << window.error;
  EXPECT_EQ(jsonError(window), "no_such_process");

  // The warm-up has an allowance of its own beside the reading's time limit.
  const std::string sample = fixturePath("dialog_prefs_light_a_1x.png").string();
  // One millisecond is too short to warm up, so this run has to fail with a word of its own,
  // different from the "timeout" of a slow reading.
  const ToolRun starved =
      runTool({"recognize", sample, "--local", "--warm-up-ms", "1", "--json"}, development);
  EXPECT_EQ(starved.status, 75);
  EXPECT_EQ(jsonError(starved), "warm_up_timeout");
  const ToolRun read =
      runTool({"recognize", sample, "--local", "--timeout-ms", "60000", "--warm-up-ms", "60000"},
              {{"OSTREL_OCR_WORKERS", "1"}});
  EXPECT_EQ(read.status, 0) << read.error;
  EXPECT_NE(read.output.find("Display name"), std::string::npos);
}

// waitUntilReady() is not called here, because the test needs the helper while it is still
// warming. The request's 250 ms run out first, and the message has to give the warm-up as the
// cause.
TEST(ClientTool, AWarmingHelperSaysSo) {
  TemporaryHome home;
  RunningHelper helper(home, {{"OSTREL_TEST_ENGINE", "stalled-recognizer"}},
                       OSTREL_HELPER_TEST_BUILD_PATH);
  const ToolRun run = runTool(
      {"recognize", writeBlankPng(home.path()).string(), "--timeout-ms", "250"}, development);
  EXPECT_EQ(run.status, 75) << run.error;
  EXPECT_NE(run.error.find("the OCR helper for channel development is still warming up"),
            std::string::npos)
      << run.error;
}

// The exit status is the same 75 as for a helper that is still warming, so the word "timeout" is
// what tells a script the two apart.
TEST(ClientTool, AHelperThatGivesUpIsATimeout) {
  TemporaryHome home;
  RunningHelper helper(home, {{"OSTREL_TEST_ENGINE", "never"}}, OSTREL_HELPER_TEST_BUILD_PATH);
  const ToolRun run =
      runTool({"recognize", writeBlankPng(home.path()).string(), "--timeout-ms", "250", "--json"},
              development);
  EXPECT_EQ(run.status, 75) << run.error;
  EXPECT_EQ(jsonError(run), "timeout");
}

TEST(ClientTool, RefusalsNameTheirCauseAndTheNextStepForTheSession) {
  TemporaryHome home;
  const std::string socket = (home.path() / "no-sway.sock").string();
  struct Case {
    std::string session;
    Environment environment;
    std::string word, message;
  };
  // Blanks the session's variables and points the bus and the runtime directory into the temporary
  // home, so the desktop of whoever runs the tests cannot change the results.
  const Environment none{{"DISPLAY", ""},
                         {"WAYLAND_DISPLAY", ""},
                         {"XDG_SESSION_TYPE", ""},
                         {"XDG_CURRENT_DESKTOP", ""},
                         {"SWAYSOCK", ""},
                         {"OSTREL_WINDOW_SYSTEM", ""},
                         {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + socket},
                         {"XDG_RUNTIME_DIR", home.path().string()}};
  // Replaces entries instead of appending them, so each name stays in the list once: with DISPLAY
  // set to ":8191", the empty DISPLAY from `none` is removed before the new one is added.
  const auto with = [&](const Environment& changes) {
    Environment environment = none;
    for (const auto& [name, value] : changes) {
      std::erase_if(environment, [&](const auto& entry) { return entry.first == name; });
      environment.emplace_back(name, value);
    }
    return environment;
  };
  // wayland-97 names a socket that does not exist in the temporary runtime directory, and
  // no-sway.sock is not created either. The desktop's name therefore decides which compositor the
  // message speaks of.
  const Case cases[] = {
      {"none", none, "no_display", "neither WAYLAND_DISPLAY nor DISPLAY is set"},
      {"x11", with({{"DISPLAY", ":8191"}}), "no_display",
       "the X display DISPLAY=:8191 cannot be reached"},
      {"sway",
       with({{"WAYLAND_DISPLAY", "wayland-97"},
             {"XDG_CURRENT_DESKTOP", "sway"},
             {"SWAYSOCK", socket}}),
       "compositor_not_answering", "sway does not answer on its IPC socket SWAYSOCK=" + socket},
      {"plasma", with({{"WAYLAND_DISPLAY", "wayland-97"}, {"XDG_CURRENT_DESKTOP", "KDE"}}),
       "compositor_not_answering", "KWin does not answer on the session bus"},
      {"gnome", with({{"WAYLAND_DISPLAY", "wayland-97"}, {"XDG_CURRENT_DESKTOP", "GNOME"}}),
       "compositor_not_answering", "toolkit-accessibility true"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.session);
    // Said before anything waits on a recogniser or a helper (none runs).
    const ToolRun run = runTool({"focused", "--json", "--timeout-ms", "3000"}, c.environment);
    EXPECT_EQ(run.status, 3) << run.error;
    EXPECT_EQ(jsonError(run), c.word);
    EXPECT_NE(run.error.find(c.message), std::string::npos) << run.error;
  }
}

TEST(ClientTool, CopiesTheTextToTheSessionsClipboard) {
  TemporaryHome home;
  RunningHelper helper(home);
  const std::string sample = fixturePath("dialog_prefs_light_a_1x.png").string();
  // Wayland: wl-copy takes the text on its standard input (here one that keeps it).
  const fs::path tools = home.path() / "bin";
  fs::create_directories(tools);
  const fs::path kept = home.path() / "clipboard";
  writeBytes(tools / "wl-copy", "#!/bin/sh\ncat > '" + kept.string() + "'\n");
  // The script has to be executable, or it could not be started as wl-copy.
  fs::permissions(tools / "wl-copy", fs::perms::owner_all);
  const ToolRun wayland = runTool({"recognize", sample, "--copy", "--timeout-ms", "60000"},
                                  {{"OSTREL_OCR_HELPER_CHANNEL", "development"},
                                   {"WAYLAND_DISPLAY", "wayland-97"},
                                   {"PATH", tools.string() + ":/usr/bin:/bin"}});
  EXPECT_EQ(wayland.status, 0) << wayland.error;
  // The clipboard gets the text without the line break that ends the printed form.
  EXPECT_EQ(readFile(kept) + "\n", wayland.output);

  // No tool for the session: the text is still printed, and the message says what to install.
  const ToolRun bare = runTool({"recognize", sample, "--copy", "--json", "--timeout-ms", "60000"},
                               {{"OSTREL_OCR_HELPER_CHANNEL", "development"},
                                {"WAYLAND_DISPLAY", ""},
                                {"DISPLAY", ":8191"},
                                {"PATH", (home.path() / "empty").string()}});
  EXPECT_EQ(bare.status, 74);
  EXPECT_EQ(jsonError(bare), "no_clipboard");
  EXPECT_NE(bare.json()["text"].get<std::string>().find("Display name"), std::string::npos);
  EXPECT_NE(bare.error.find("install xclip or xsel"), std::string::npos) << bare.error;

  // X11: the real clipboard of a real X server, read back with xclip.
  XvfbServer server(XvfbServer::Options{.windowManager = false});
  ASSERT_TRUE(server.running());
  const Environment x11{{"OSTREL_OCR_HELPER_CHANNEL", "development"},
                        {"WAYLAND_DISPLAY", ""},
                        {"DISPLAY", server.display()}};
  const ToolRun copied = runTool({"recognize", sample, "--copy", "--timeout-ms", "60000"}, x11);
  EXPECT_EQ(copied.status, 0) << copied.error;
  // An X selection is served by the client that owns it, so this read succeeds only if some
  // process still holds the text after ostrel-ocr has exited.
  const auto pasted = ostrel::runToEnd({.executable = "xclip",
                                        .arguments = {"-selection", "clipboard", "-out"},
                                        .searchPath = true,
                                        .environment = {{"DISPLAY", server.display()}}},
                                       std::chrono::seconds(10));
  ASSERT_TRUE(pasted);
  EXPECT_EQ(pasted->standardOutput + "\n", copied.output);
}

// Checks the two ways a helper loses its socket, which its exit status has to tell apart: a
// removed socket is a failure, a newer helper in its place is a success.
TEST(HelperService, ComesBackWhenItsSocketIsLostAndStepsAsideOnlyForAnotherHelper) {
  TemporaryHome home;
  const fs::path socket = home.dataHome() / "ostrel-dev/OCRHelper/ocr-helper.sock";
  RunningHelper first(home);
  ASSERT_TRUE(fs::exists(socket));
  fs::remove(socket);
  // A failure status: its unit (Restart=on-failure) starts it again.
  EXPECT_EQ(first.waitForExit(std::chrono::seconds(15)), 1);
  const auto log = home.stateHome() / "Ostrel Dev/ostrel-dev-ocr-helper.log";
  EXPECT_TRUE(waitForLogLine(log, "ocr helper lost its socket socket=" + socket.string()));

  // Displaced by a newer helper of the same channel, it ends with success.
  RunningHelper second(home);
  // Starting the third helper takes the channel from the second. Status 0 matters here, because
  // under Restart=on-failure the displaced helper is then not started again to fight for the
  // socket.
  RunningHelper third(home);
  EXPECT_EQ(second.waitForExit(std::chrono::seconds(15)), 0);
  // The second helper has already exited, so the answer comes from the third.
  EXPECT_EQ(runTool({"ping"}, development).status, 0);

  // The last argument makes runTool() start the helper program in place of ostrel-ocr. Its help
  // has to describe the exit status 1 that the first helper ended with.
  const ToolRun help = runTool({"--help"}, {}, std::nullopt, OSTREL_HELPER_PATH);
  EXPECT_EQ(help.output.find("until it is killed"), std::string::npos);
  EXPECT_NE(help.output.find("1  the socket could not be bound, or was removed or replaced"),
            std::string::npos)
      << help.output;
}
