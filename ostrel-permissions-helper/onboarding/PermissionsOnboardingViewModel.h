#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "OnboardingServices.h"
#include "OstrelPermissionsCore/GatePermission.h"
#include "OstrelPermissionsCore/HelperLaunchConfig.h"
#include "OstrelPermissionsCore/ProbeSnapshot.h"

// Everything the onboarding window shows and does, without any drawing: the state, the texts
// and flags derived from it, and the actions (select, grant, poll, finish). Lives on the UI
// thread; the bridge, scheduler and settings opener call back on that thread.
class PermissionsOnboardingViewModel {
 public:
  using ProbeSnapshot = OstrelPermissionsHelperSupport::ProbeSnapshot;

  static constexpr std::chrono::milliseconds missingPollPause{500};
  static constexpr std::chrono::milliseconds readyPollPause{2000};
  static constexpr std::chrono::milliseconds progressAnimation{280};

  PermissionsOnboardingViewModel(HelperLaunchConfig config, std::function<void()> onFinished,
                                 OnboardingBridge& bridge, OnboardingScheduler& scheduler,
                                 SettingsOpener& settings);
  ~PermissionsOnboardingViewModel();
  PermissionsOnboardingViewModel(const PermissionsOnboardingViewModel&) = delete;
  PermissionsOnboardingViewModel& operator=(const PermissionsOnboardingViewModel&) = delete;

  // Called after every change of state, on the UI thread.
  void setOnChanged(std::function<void()> onChanged) { onChanged_ = std::move(onChanged); }

  // State.
  const HelperLaunchConfig& config() const { return config_; }
  const ProbeSnapshot& snapshot() const { return snapshot_; }
  std::optional<GatePermission> busyKind() const { return busyKind_; }
  GatePermission selected() const { return selected_; }
  bool hasSnapshot() const { return hasSnapshot_; }
  bool probeFailed() const { return probeFailed_; }
  bool isPolling() const { return polling_; }
  bool reduceMotion() const { return reduceMotion_; }
  void setReduceMotion(bool reduce) { reduceMotion_ = reduce; }

  // Derived values.
  int grantedRequiredCount() const;
  int requiredCount() const;
  bool allRequiredGranted() const;
  bool isGranted(GatePermission permission) const;
  std::string statusText() const;
  std::string progressLine() const;
  std::string footerLine() const;
  std::string continueLabel() const;
  std::string rowStateWord(GatePermission permission) const;
  // Why the last grant of `permission` did not take, as the main application said it; empty
  // once it is granted, or when nothing was said.
  std::string grantProblem(GatePermission permission) const;
  std::string_view rowMark(GatePermission permission) const;
  // "Title, state word"
  std::string rowAccessibleName(GatePermission permission) const;
  std::string grantLabel() const;
  bool grantButtonShown() const;
  bool grantButtonEnabled() const;
  bool checkAgainShown() const;
  bool continueEnabled() const;
  // How long a change of the progress count animates; zero under reduced motion.
  std::chrono::milliseconds progressAnimationDuration() const;

  // Actions.
  void select(GatePermission permission);
  void grant(GatePermission permission);
  void startPolling();
  void stopPolling();
  void openSettings(GatePermission permission);
  void openPrivacyRoot();
  void finish();

 private:
  void runCycle(std::uint64_t loop, std::int64_t pollIndex);
  void pollAnswered(std::uint64_t loop, std::int64_t pollIndex,
                    const std::optional<ProbeSnapshot>& result);
  void grantAnswered(GatePermission permission, const std::optional<ProbeSnapshot>& result);
  void changed();
  // Wraps a completion so it does nothing once this object is gone.
  template <class F>
  auto guarded(F body);

  HelperLaunchConfig config_;
  std::function<void()> onFinished_;
  OnboardingBridge& bridge_;
  OnboardingScheduler& scheduler_;
  SettingsOpener& settings_;
  std::function<void()> onChanged_;

  ProbeSnapshot snapshot_{};
  std::optional<GatePermission> busyKind_;
  GatePermission selected_ = GatePermission::microphone;
  bool hasSnapshot_ = false;
  bool probeFailed_ = false;
  bool reduceMotion_ = false;
  std::map<GatePermission, std::string> grantProblems_;

  // The poll loop: its number (a new loop gets a new one) and its pending pause.
  bool polling_ = false;
  std::uint64_t loop_ = 0;
  std::optional<OnboardingScheduler::TimerId> pause_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
