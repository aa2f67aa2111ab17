/*
 * Drives PermissionsOnboardingViewModel through fakes and checks what it would show and do. The
 * fake bridge holds status and permission requests until a test answers them, the fake scheduler
 * moves when a test advances it, and the settings opener records addresses. A typical test starts
 * polling or a grant, answers the waiting call, then reads the texts, button states and next
 * delay. The order matters: each poll cycle needs its answer before the next one is scheduled, and
 * a grant needs its request finished before its status refresh exists.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "OnboardingFakes.h"
#include "PermissionsOnboardingViewModel.h"

namespace ostrel::testing {
namespace {

using namespace std::chrono_literals;
using OstrelPermissionsHelperSupport::ProbeSnapshot;

// Builds a snapshot with just the listed permissions on. Input monitoring is read from
// keyboardListen; no permission maps to keyboardPost, so that field stays at its default.
ProbeSnapshot grants(const std::vector<GatePermission>& granted) {
  ProbeSnapshot snapshot;
  for (const GatePermission permission : granted) {
    switch (permission) {
      case GatePermission::microphone: snapshot.microphone = true; break;
      case GatePermission::inputMonitoring: snapshot.keyboardListen = true; break;
      case GatePermission::accessibility: snapshot.accessibility = true; break;
      case GatePermission::screenRecording: snapshot.screenRecording = true; break;
      case GatePermission::calendar: snapshot.calendar = true; break;
      case GatePermission::camera: snapshot.camera = true; break;
    }
  }
  return snapshot;
}

// Holds the five required permissions. Camera is left out because it is optional, and the "5 of 5"
// texts depend on that.
const ProbeSnapshot allRequired = grants(
    {GatePermission::microphone, GatePermission::inputMonitoring, GatePermission::accessibility,
     GatePermission::screenRecording, GatePermission::calendar});

class OnboardingViewModelTest : public ::testing::Test {
 protected:
  HelperLaunchConfig config{ostrel::Channel::staging, "/Apps/Ostrel.app",
                            "/Apps/Ostrel.app/Contents/MacOS/Ostrel"};
  // The fakes are declared before the model, so they are built before it and destroyed after it.
  FakeBridge bridge;
  FakeScheduler scheduler;
  RecordingSettingsOpener settings;
  int finished = 0;
  // Held by pointer so that a test can destroy the model early while the fakes still hold its
  // callbacks.
  std::unique_ptr<PermissionsOnboardingViewModel> model =
      std::make_unique<PermissionsOnboardingViewModel>(
          config, [this] { ++finished; }, bridge, scheduler, settings);

  // Starts polling and answers the first status request.
  void firstSnapshot(const ProbeSnapshot& snapshot) {
    // Polling sends its first status request at once, so there is a call to answer without
    // advancing the scheduler.
    model->startPolling();
    bridge.answerStatus(snapshot);
  }
};

TEST_F(OnboardingViewModelTest, BeforeAnySnapshotEverythingSaysChecking) {
  EXPECT_EQ(model->progressLine(), "Checking permissions\u2026");
  EXPECT_EQ(model->statusText(), "Checking permission status\u2026");
  for (const GatePermission permission : GatePermissions::allCases) {
    EXPECT_EQ(model->rowStateWord(permission), "checking");
    EXPECT_EQ(model->rowMark(permission), "circle");
  }
  EXPECT_EQ(model->rowAccessibleName(GatePermission::calendar), "Calendar, checking");
  EXPECT_EQ(model->selected(), GatePermission::microphone);
  EXPECT_TRUE(model->grantButtonShown());
  // The button is visible but disabled until a snapshot tells whether there is anything to grant.
  // Continuing does not depend on that and works from the start.
  EXPECT_FALSE(model->grantButtonEnabled());
  EXPECT_EQ(model->continueLabel(), "Continue for now");
  EXPECT_TRUE(model->continueEnabled());
  EXPECT_FALSE(model->checkAgainShown());
  model->finish();
  EXPECT_EQ(finished, 1);
}

TEST_F(OnboardingViewModelTest, FirstSnapshotSelectsTheFirstMissingRequiredPermission) {
  firstSnapshot(grants({GatePermission::microphone, GatePermission::inputMonitoring}));

  // Microphone and input monitoring are on, so accessibility is the first gap in the order of the
  // required permissions.
  EXPECT_EQ(model->selected(), GatePermission::accessibility);
  EXPECT_EQ(model->progressLine(), "2 of 5 required permissions on");
  EXPECT_EQ(model->statusText(), "Not granted yet.");
  EXPECT_EQ(model->rowStateWord(GatePermission::microphone), "on");
  EXPECT_EQ(model->rowMark(GatePermission::microphone), "checkmark.circle.fill");
  EXPECT_EQ(model->rowAccessibleName(GatePermission::accessibility), "Accessibility, not granted");
  EXPECT_EQ(model->footerLine(),
            "You can continue for now. Features that need missing permissions will remain "
            "unavailable.");
  EXPECT_TRUE(model->grantButtonEnabled());
  EXPECT_EQ(scheduler.nextDelay(), 500ms);

  // Later snapshots leave the user's choice alone.
  model->select(GatePermission::camera);
  scheduler.advance(500ms);
  // The count drops from 2 to 1, and input monitoring is now the first gap, yet the selection must
  // not jump there.
  bridge.answerStatus(grants({GatePermission::microphone}));
  EXPECT_EQ(model->selected(), GatePermission::camera);
  EXPECT_EQ(model->progressLine(), "1 of 5 required permissions on");
}

TEST_F(OnboardingViewModelTest, AllRequiredGrantedWithCameraMissingIsReady) {
  firstSnapshot(allRequired);

  // With no gap to select, the selection stays on its starting value.
  EXPECT_EQ(model->selected(), GatePermission::microphone);
  EXPECT_TRUE(model->allRequiredGranted());
  EXPECT_EQ(model->statusText(), "On \u2014 you\u2019re ready.");
  EXPECT_FALSE(model->grantButtonShown());
  EXPECT_EQ(model->footerLine(), "You\u2019re ready. Ostrel opens next.");
  EXPECT_EQ(model->continueLabel(), "Continue to Ostrel");
  EXPECT_EQ(model->rowMark(GatePermission::camera), "circle");
  EXPECT_EQ(model->progressLine(), "5 of 5 required permissions on");
  // The slower pace applies once the five required permissions are on; the missing camera does not
  // keep it fast.
  EXPECT_EQ(scheduler.nextDelay(), 2000ms);

  model->select(GatePermission::camera);
  EXPECT_EQ(model->statusText(), "Optional. Needed when you include your camera.");
  EXPECT_TRUE(model->grantButtonShown());
  EXPECT_EQ(model->grantLabel(), "Grant access");

  // A grant that disappears brings back the fast pace.
  scheduler.advance(2000ms);
  bridge.answerStatus(grants({GatePermission::microphone}));
  EXPECT_EQ(model->continueLabel(), "Continue for now");
  EXPECT_EQ(scheduler.nextDelay(), 500ms);
}

// Leaves out one required permission per round and grants the other four plus camera. That makes
// five granted permissions in total, but the count must still read 4 of 5.
TEST(OnboardingViewModel, CameraGrantedNeverStandsInForAMissingRequiredPermission) {
  const HelperLaunchConfig config{ostrel::Channel::staging, "/Apps/Ostrel.app",
                                  "/Apps/Ostrel.app/Contents/MacOS/Ostrel"};
  for (const GatePermission missing : GatePermissions::allCases) {
    if (missing == GatePermission::camera) continue;
    SCOPED_TRACE(std::string(toString(missing)));
    std::vector<GatePermission> granted;
    for (const GatePermission permission : GatePermissions::allCases) {
      if (permission != missing) granted.push_back(permission);
    }
    // Each round needs its own fakes and model, since selection, snapshot and pending calls would
    // otherwise carry over.
    FakeBridge bridge;
    FakeScheduler scheduler;
    RecordingSettingsOpener settings;
    PermissionsOnboardingViewModel model(
        config, [] {}, bridge, scheduler, settings);
    model.startPolling();
    bridge.answerStatus(grants(granted));

    EXPECT_EQ(model.progressLine(), "4 of 5 required permissions on");
    EXPECT_FALSE(model.allRequiredGranted());
    EXPECT_EQ(model.continueLabel(), "Continue for now");
    EXPECT_EQ(model.selected(), missing);
    EXPECT_EQ(model.rowStateWord(GatePermission::camera), "on");
    EXPECT_EQ(scheduler.nextDelay(), 500ms);
  }
}

TEST_F(OnboardingViewModelTest, KeyboardPostAloneGrantsNothing) {
  ProbeSnapshot postOnly;
  postOnly.keyboardPost = true;
  firstSnapshot(postOnly);
  // Posting keyboard events is a separate field in the snapshot and must not be taken for input
  // monitoring or accessibility.
  EXPECT_EQ(model->progressLine(), "0 of 5 required permissions on");
  EXPECT_EQ(model->selected(), GatePermission::microphone);
  for (const GatePermission permission : GatePermissions::allCases) {
    EXPECT_EQ(model->rowStateWord(permission), "not granted");
  }
}

TEST_F(OnboardingViewModelTest, DeepProbeOnEveryFourthCycleUntilScreenRecordingShows) {
  model->startPolling();
  for (int cycle = 0; cycle < 9; ++cycle) {
    // Cycle 0 is sent by startPolling itself, so the clock moves only before the later cycles.
    if (cycle > 0) scheduler.advance(500ms);
    bridge.answerStatus(grants({GatePermission::microphone}));
  }
  // Nine requests, numbered 0 to 8, with the deep probe on 0, 4 and 8.
  EXPECT_EQ(bridge.probeFlags,
            (std::vector<bool>{true, false, false, false, true, false, false, false, true}));

  // Cycle 9 sees screen recording granted; cycles 12 and 16 no longer ask.
  for (int cycle = 9; cycle <= 16; ++cycle) {
    scheduler.advance(500ms);
    bridge.answerStatus(grants({GatePermission::screenRecording}));
  }
  // Skips the nine flags checked above. Cycles 9 to 16 leave eight more, which gives the total of
  // 17, and without the granted answer 12 and 16 would be true.
  const std::vector<bool> later(bridge.probeFlags.begin() + 9, bridge.probeFlags.end());
  EXPECT_EQ(later, std::vector<bool>(later.size(), false));
  EXPECT_EQ(bridge.probeFlags.size(), 17u);
}

TEST_F(OnboardingViewModelTest, FailedStatusKeepsPollingFastAndLeavesContinueWorking) {
  // An empty executable path fails every status request at once.
  model->startPolling();
  for (int cycle = 0; cycle < 3; ++cycle) {
    bridge.answerStatus(std::nullopt);
    EXPECT_TRUE(model->probeFailed());
    EXPECT_TRUE(model->checkAgainShown());
    EXPECT_EQ(scheduler.nextDelay(), 500ms);
    // Releases the next cycle, so after the third round a fourth request is already waiting. The
    // success further down answers that one.
    scheduler.advance(500ms);
  }
  EXPECT_EQ(model->statusText(),
            "Couldn\u2019t refresh permission status. You can check again or open System "
            "Settings.");
  // A failure does not count as a snapshot, so the progress line still says it is checking, not
  // that 0 of 5 are on.
  EXPECT_FALSE(model->hasSnapshot());
  EXPECT_EQ(model->progressLine(), "Checking permissions\u2026");
  EXPECT_TRUE(model->continueEnabled());
  // Finishing does not discard the waiting request: its answer is still applied below.
  model->finish();
  EXPECT_EQ(finished, 1);

  // The next success clears the failure.
  bridge.answerStatus(grants({GatePermission::microphone}));
  EXPECT_FALSE(model->probeFailed());
  EXPECT_FALSE(model->checkAgainShown());
  // The earlier failures did not use up the automatic selection, which happens on the first
  // snapshot that succeeds.
  EXPECT_EQ(model->selected(), GatePermission::inputMonitoring);
}

TEST_F(OnboardingViewModelTest, GrantRunsOneRequestAtATimeAndRefreshesWithTheRightProbe) {
  firstSnapshot(grants({GatePermission::microphone}));
  model->select(GatePermission::screenRecording);
  model->grant(GatePermission::screenRecording);
  // While a request is open, further grants are dropped, not queued, whether they name the same
  // permission or another one.
  model->grant(GatePermission::screenRecording);
  model->grant(GatePermission::calendar);
  EXPECT_EQ(bridge.requested, std::vector<GatePermission>{GatePermission::screenRecording});

  EXPECT_EQ(model->grantLabel(), "Waiting for permission\u2026");
  EXPECT_FALSE(model->grantButtonEnabled());
  EXPECT_FALSE(model->continueEnabled());
  // The waiting label belongs to the permission being requested, so calendar keeps its normal
  // label. The disabled state applies to whichever permission is selected.
  model->select(GatePermission::calendar);
  EXPECT_EQ(model->grantLabel(), "Grant access");
  EXPECT_FALSE(model->grantButtonEnabled());

  // The poll loop is asleep at this point, so the one extra status call can only come from the
  // finished request.
  const int statusBefore = bridge.statusCallCount;
  bridge.finishRequest();
  ASSERT_EQ(bridge.statusCallCount, statusBefore + 1);
  // Screen recording is refreshed with the deep probe; the grants for accessibility and input
  // monitoring further down are refreshed without it.
  EXPECT_TRUE(bridge.statusCalls.back().includeScreenProbe);
  bridge.statusCalls.back().done(
      grants({GatePermission::microphone, GatePermission::screenRecording}));
  bridge.statusCalls.pop_back();

  EXPECT_FALSE(model->busyKind());
  EXPECT_TRUE(model->continueEnabled());
  EXPECT_TRUE(settings.opened.empty());
  // The user moved to calendar while waiting, and the answer must not pull the selection back.
  EXPECT_EQ(model->selected(), GatePermission::calendar);
  EXPECT_EQ(model->progressLine(), "2 of 5 required permissions on");
}

TEST_F(OnboardingViewModelTest, WhyAGrantDidNotTakeStaysUntilItIsGranted) {
  firstSnapshot(grants({}));
  model->grant(GatePermission::microphone);
  bridge.finishRequest("microphone: no sound server; join the \"audio\" group");
  // The refresh confirms that the permission is still missing, so the reason stays. It is stored
  // per permission, which is why camera has none.
  bridge.answerStatus(grants({}));
  EXPECT_EQ(model->grantProblem(GatePermission::microphone),
            "microphone: no sound server; join the \"audio\" group");
  EXPECT_EQ(model->grantProblem(GatePermission::camera), "");

  // Granted later, from System Settings: nothing is left to explain.
  model->startPolling();
  // The reason is cleared by an ordinary poll that shows the permission as on; no second grant is
  // needed.
  bridge.answerStatus(grants({GatePermission::microphone}));
  EXPECT_EQ(model->grantProblem(GatePermission::microphone), "");
}

TEST_F(OnboardingViewModelTest, GrantOpensThePaneWhenThePermissionIsStillMissing) {
  struct Case {
    GatePermission permission;
    std::optional<ProbeSnapshot> afterRequest;
    std::vector<std::string> opened;
    bool probeFailed;
  };
  // Granted: no pane opens. Still missing: the pane for that permission opens. Refresh failed: the
  // state is unknown, and the pane opens as if it were missing, with the failure flag set as well.
  const Case cases[] = {
      {GatePermission::accessibility, grants({GatePermission::accessibility}), {}, false},
      {GatePermission::accessibility,
       grants({}),
       {"x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility"},
       false},
      {GatePermission::inputMonitoring,
       std::nullopt,
       {"x-apple.systempreferences:com.apple.preference.security?Privacy_ListenEvent"},
       true},
  };
  for (const Case& c : cases) {
    FakeBridge caseBridge;
    RecordingSettingsOpener caseSettings;
    PermissionsOnboardingViewModel caseModel(
        config, [] {}, caseBridge, scheduler, caseSettings);
    // Polling was never started, so the only status call in this bridge is the refresh that
    // follows the request.
    caseModel.grant(c.permission);
    caseBridge.finishRequest();
    EXPECT_FALSE(caseBridge.statusCalls.back().includeScreenProbe);
    caseBridge.answerStatus(c.afterRequest);
    EXPECT_EQ(caseSettings.opened, c.opened) << toString(c.permission);
    EXPECT_EQ(caseModel.probeFailed(), c.probeFailed);
    EXPECT_EQ(caseModel.hasSnapshot(), c.afterRequest.has_value());
    // A grant's answer never moves the selection.
    EXPECT_EQ(caseModel.selected(), GatePermission::microphone);
    EXPECT_FALSE(caseModel.busyKind());
  }
}

TEST_F(OnboardingViewModelTest, SettingsAddressesAreComposedFromThePane) {
  model->openSettings(GatePermission::camera);
  model->openSettings(GatePermission::calendar);
  model->openPrivacyRoot();
  // The pane name is not always the permission's own name: calendar opens "Privacy_Calendars". The
  // root address ends at "Privacy", without a pane suffix.
  EXPECT_EQ(settings.opened,
            (std::vector<std::string>{
                "x-apple.systempreferences:com.apple.preference.security?Privacy_Camera",
                "x-apple.systempreferences:com.apple.preference.security?Privacy_Calendars",
                "x-apple.systempreferences:com.apple.preference.security?Privacy"}));
}

TEST_F(OnboardingViewModelTest, StoppingAndRestartingPolling) {
  model->startPolling();
  ASSERT_EQ(bridge.statusCalls.size(), 1u);
  // Stops while a status request is still unanswered, the case in which the loop could wrongly
  // schedule itself again.
  model->stopPolling();
  // The cycle already waiting still applies its answer, then the loop ends.
  bridge.answerStatus(grants({GatePermission::camera}));
  EXPECT_TRUE(model->hasSnapshot());
  EXPECT_EQ(scheduler.pending(), 0u);
  scheduler.advance(10s);
  EXPECT_EQ(bridge.statusCallCount, 1);

  // "Check again" replaces a sleeping loop with a new one that starts at cycle 0 right away.
  model->startPolling();
  bridge.answerStatus(std::nullopt);
  // A failed answer also leaves the loop asleep with one timer, which the restart must cancel.
  ASSERT_EQ(scheduler.pending(), 1u);
  model->startPolling();
  EXPECT_EQ(scheduler.pending(), 0u);
  // One call before the stop, one after the first restart and one sent at once by the second.
  EXPECT_EQ(bridge.statusCallCount, 3);
  EXPECT_TRUE(bridge.probeFlags.back());
  bridge.answerStatus(allRequired);
  // A single timer shows that only the new loop survives. Two loops would poll twice as often.
  EXPECT_EQ(scheduler.pending(), 1u);
}

TEST_F(OnboardingViewModelTest, AnswersAfterTheModelIsGoneAreDropped) {
  model->startPolling();
  // Leaves two callbacks open, one from the poll and one from the grant, so that both paths are
  // tried after the model is destroyed.
  model->grant(GatePermission::microphone);
  model.reset();
  bridge.answerStatus(allRequired);
  bridge.finishRequest();
  EXPECT_EQ(scheduler.pending(), 0u);
  // The finished request must not trigger its usual status refresh any more.
  EXPECT_TRUE(bridge.statusCalls.empty());
}

TEST_F(OnboardingViewModelTest, ReducedMotionDropsTheProgressAnimation) {
  // The duration is computed on each call, so the setting takes effect without a new model or
  // snapshot.
  EXPECT_EQ(model->progressAnimationDuration(), 280ms);
  model->setReduceMotion(true);
  EXPECT_EQ(model->progressAnimationDuration(), 0ms);
}

}  // namespace
}  // namespace ostrel::testing
