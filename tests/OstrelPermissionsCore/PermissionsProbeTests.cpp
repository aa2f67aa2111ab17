/*
 * Builds probe snapshots from scripted answers in place of the system's and checks how they are
 * put together. A test fills an Answers value, hands it to a FakeQueries and runs a snapshot
 * function on that fake. It then compares the returned snapshot, the recorded questions or both.
 * The record grows for as long as the fake lives, so a fresh fake is made for every snapshot.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PermissionQueries.h"

namespace {

using PermissionsProbe::PermissionQueries;
using PermissionsProbe::ProbeSnapshot;

struct Answers {
  bool screen = false;
  bool trusted = false;
  bool post = false;
  bool listen = false;
  bool microphone = false;
  bool camera = false;
  bool calendar = false;
  // An empty value stands for a query that failed, 0 for one that worked but listed no screen.
  std::optional<std::size_t> screens;
};

// Answers as told and records which questions were asked, in order.
class FakeQueries final : public PermissionQueries {
 public:
  explicit FakeQueries(Answers answers) : answers_(answers) {}
  std::vector<std::string> asked;

  bool screenCapturePreflight() override { return note("screen", answers_.screen); }
  bool accessibilityTrusted() override { return note("trusted", answers_.trusted); }
  bool postEventAccess() override { return note("post", answers_.post); }
  bool listenEventAccess() override { return note("listen", answers_.listen); }
  bool microphoneAuthorized() override { return note("microphone", answers_.microphone); }
  bool cameraAuthorized() override { return note("camera", answers_.camera); }
  bool calendarAuthorized() override { return note("calendar", answers_.calendar); }
  std::optional<std::size_t> capturableScreenCount() override {
    // Records by itself because note() returns a bool and this answer is an optional count.
    asked.emplace_back("screens");
    return answers_.screens;
  }

 private:
  bool note(const char* question, bool answer) {
    asked.emplace_back(question);
    return answer;
  }
  Answers answers_;
};

// Vectors compare element by element, so this order is part of what the tests demand.
const std::vector<std::string> cheapQuestions{"screen",     "trusted", "post",    "listen",
                                              "microphone", "camera",  "calendar"};

TEST(PermissionsProbe, AsksEachQuestionOnceInOrder) {
  FakeQueries queries(Answers{.trusted = true});
  PermissionsProbe::snapshot(queries);
  EXPECT_EQ(queries.asked, cheapQuestions);
}

TEST(PermissionsProbe, EachAnswerFillsItsField) {
  struct Case {
    Answers answers;
    ProbeSnapshot expected;
  };
  // Members left out stay at their defaults, so comparing whole snapshots also catches an answer
  // that leaks into a second field.
  const Case cases[] = {
      {{.screen = true}, {.screenRecording = true}},
      {{.listen = true}, {.keyboardListen = true}},
      {{.microphone = true}, {.microphone = true}},
      {{.camera = true}, {.camera = true}},
      {{.calendar = true}, {.calendar = true}},
      // keyboardPost: the trust answer or the post-event answer.
      {{.trusted = true}, {.accessibility = true, .keyboardPost = true}},
      {{.post = true}, {.keyboardPost = true}},
      {{.trusted = true, .post = true}, {.accessibility = true, .keyboardPost = true}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    FakeQueries queries(c.answers);
    EXPECT_EQ(PermissionsProbe::snapshot(queries), c.expected)
        << OstrelPermissionsHelperSupport::encode(c.expected);
  }
}

TEST(PermissionsProbe, DeepScreenQueryOnlyWhenTheCheapOneSaysNo) {
  struct Case {
    const char* name;
    bool preflight;
    std::optional<std::size_t> screens;
    bool screenRecording;
    bool deepAsked;
  };
  const Case cases[] = {
      {"preflight already yes", true, std::nullopt, true, false},
      {"deep query fails", false, std::nullopt, false, true},
      {"deep query lists no screen", false, 0, false, true},
      {"deep query lists screens", false, 2, true, true},
  };
  for (const Case& c : cases) {
    const Answers answers{.screen = c.preflight,
                          .trusted = true,
                          .listen = true,
                          .calendar = true,
                          .screens = c.screens};
    FakeQueries cheap(answers);
    // The plain snapshot supplies the expected values, and the next line replaces just
    // screenRecording. The deep variant must therefore leave the other six fields as they were.
    ProbeSnapshot expected = PermissionsProbe::snapshot(cheap);
    expected.screenRecording = c.screenRecording;

    FakeQueries queries(answers);
    EXPECT_EQ(PermissionsProbe::snapshotWithScreenCaptureKitProbe(queries), expected) << c.name;
    std::vector<std::string> asked = cheapQuestions;
    // The deep question comes after all seven cheap ones, and is absent once the preflight has
    // said yes.
    if (c.deepAsked) asked.emplace_back("screens");
    EXPECT_EQ(queries.asked, asked) << c.name;
  }
}

}  // namespace
