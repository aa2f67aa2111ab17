/*
 * Keeps the permission state behind the onboarding window and turns bridge answers into texts,
 * flags and follow-up actions. Polling is a chain: runCycle asks for a status, pollAnswered stores
 * it and schedules the next runCycle after a pause. A grant is a second chain beside it: request,
 * then a fresh status, then grantAnswered, with busyKind_ set throughout. Both chains write
 * snapshot_, hasSnapshot_ and probeFailed_, which the text and flag methods read without locks, so
 * everything must stay on one thread.
 */
#include "PermissionsOnboardingViewModel.h"

#include <algorithm>

#include "OstrelPermissionsCore/OstrelPermissionsHelperSupport.h"
#include "SettingsAddress.h"

namespace support = OstrelPermissionsHelperSupport;

template <class F>
auto PermissionsOnboardingViewModel::guarded(F body) {
  // The weak pointer expires when alive_ is destroyed with the object, so a late answer returns
  // before it touches the captured this. The check relies on completions and destruction sharing
  // one thread.
  return [alive = std::weak_ptr<int>(alive_), body = std::move(body)](auto&&... arguments) {
    if (alive.expired()) return;
    body(std::forward<decltype(arguments)>(arguments)...);
  };
}

PermissionsOnboardingViewModel::PermissionsOnboardingViewModel(HelperLaunchConfig config,
                                                               std::function<void()> onFinished,
                                                               OnboardingBridge& bridge,
                                                               OnboardingScheduler& scheduler,
                                                               SettingsOpener& settings)
    : config_(std::move(config)),
      onFinished_(std::move(onFinished)),
      bridge_(bridge),
      scheduler_(scheduler),
      settings_(settings) {}

PermissionsOnboardingViewModel::~PermissionsOnboardingViewModel() {
  // Cleared first, because stopPolling reports a change and the listener must not be called for an
  // object being destroyed.
  onChanged_ = nullptr;
  stopPolling();
}

int PermissionsOnboardingViewModel::grantedRequiredCount() const {
  const auto required = GatePermissions::required();
  return static_cast<int>(std::ranges::count_if(
      required, [this](GatePermission permission) { return isGranted(permission); }));
}

int PermissionsOnboardingViewModel::requiredCount() const {
  return static_cast<int>(GatePermissions::required().size());
}

bool PermissionsOnboardingViewModel::allRequiredGranted() const {
  // Before the first answer the count comes from a default snapshot and proves nothing, so a
  // status must have arrived.
  return hasSnapshot_ && grantedRequiredCount() == requiredCount();
}

bool PermissionsOnboardingViewModel::isGranted(GatePermission permission) const {
  return ::isGranted(permission, snapshot_);
}

std::string PermissionsOnboardingViewModel::statusText() const {
  if (probeFailed_) {
    return "Couldn\u2019t refresh permission status. You can check again or open System Settings.";
  }
  if (!hasSnapshot_) return "Checking permission status\u2026";
  if (isGranted(selected_)) return "On \u2014 you\u2019re ready.";
  if (selected_ == GatePermission::camera) return "Optional. Needed when you include your camera.";
  return "Not granted yet.";
}

std::string PermissionsOnboardingViewModel::progressLine() const {
  if (!hasSnapshot_) return "Checking permissions\u2026";
  return std::to_string(grantedRequiredCount()) + " of " + std::to_string(requiredCount()) +
         " required permissions on";
}

std::string PermissionsOnboardingViewModel::footerLine() const {
  if (allRequiredGranted()) return "You\u2019re ready. Ostrel opens next.";
  return "You can continue for now. Features that need missing permissions will remain "
         "unavailable.";
}

std::string PermissionsOnboardingViewModel::continueLabel() const {
  return allRequiredGranted() ? "Continue to Ostrel" : "Continue for now";
}

std::string PermissionsOnboardingViewModel::rowStateWord(GatePermission permission) const {
  if (!hasSnapshot_) return "checking";
  return isGranted(permission) ? "on" : "not granted";
}

std::string PermissionsOnboardingViewModel::grantProblem(GatePermission permission) const {
  const auto found = grantProblems_.find(permission);
  // A poll that finds the permission granted hides the stored reason but does not remove it; only
  // another grant replaces or erases it.
  if (found == grantProblems_.end() || isGranted(permission)) return {};
  return found->second;
}

std::string_view PermissionsOnboardingViewModel::rowMark(GatePermission permission) const {
  return isGranted(permission) ? "checkmark.circle.fill" : "circle";
}

std::string PermissionsOnboardingViewModel::rowAccessibleName(GatePermission permission) const {
  return std::string(title(permission)) + ", " + rowStateWord(permission);
}

std::string PermissionsOnboardingViewModel::grantLabel() const {
  // An empty busyKind_ equals no permission. Selecting another row during a grant brings back
  // "Grant access", while grantButtonEnabled still returns false.
  return busyKind_ == selected_ ? "Waiting for permission\u2026" : "Grant access";
}

bool PermissionsOnboardingViewModel::grantButtonShown() const {
  return !isGranted(selected_);
}

bool PermissionsOnboardingViewModel::grantButtonEnabled() const {
  return !busyKind_ && hasSnapshot_;
}

bool PermissionsOnboardingViewModel::checkAgainShown() const {
  return probeFailed_;
}

bool PermissionsOnboardingViewModel::continueEnabled() const {
  return !busyKind_;
}

std::chrono::milliseconds PermissionsOnboardingViewModel::progressAnimationDuration() const {
  return reduceMotion_ ? std::chrono::milliseconds(0) : progressAnimation;
}

void PermissionsOnboardingViewModel::select(GatePermission permission) {
  selected_ = permission;
  changed();
}

void PermissionsOnboardingViewModel::grant(GatePermission permission) {
  if (busyKind_) return;
  busyKind_ = permission;
  changed();
  bridge_.request(permission, config_, guarded([this, permission](std::string reason) {
                    // An empty reason clears the old problem but does not prove success, as the
                    // child may not have run; the status fetched next decides.
                    if (reason.empty()) {
                      grantProblems_.erase(permission);
                    } else {
                      grantProblems_[permission] = std::move(reason);
                    }
                    bridge_.fetchStatus(
                        config_, permission == GatePermission::screenRecording,
                        guarded([this, permission](std::optional<ProbeSnapshot> result) {
                          grantAnswered(permission, result);
                        }));
                  }));
}

void PermissionsOnboardingViewModel::grantAnswered(GatePermission permission,
                                                   const std::optional<ProbeSnapshot>& result) {
  if (result) {
    snapshot_ = *result;
    hasSnapshot_ = true;
    probeFailed_ = false;
    if (!::isGranted(permission, *result)) openSettings(permission);
  } else {
    probeFailed_ = true;
    openSettings(permission);
  }
  // Reset on both paths; left set, it would block every later grant and keep the continue button
  // disabled.
  busyKind_.reset();
  changed();
}

void PermissionsOnboardingViewModel::startPolling() {
  stopPolling();
  polling_ = true;
  const std::uint64_t loop = ++loop_;
  changed();
  // The listener called just before may have stopped or restarted polling; runCycle then sees a
  // different number and does nothing.
  runCycle(loop, 0);
}

void PermissionsOnboardingViewModel::stopPolling() {
  if (pause_) scheduler_.cancel(*pause_);
  pause_.reset();
  if (polling_) {
    polling_ = false;
    // The new number outdates a status request still in flight. Restarting loop 1 gives 2 here and
    // 3 in startPolling, so an answer carrying 1 cannot schedule another cycle.
    ++loop_;
    changed();
  }
}

void PermissionsOnboardingViewModel::runCycle(std::uint64_t loop, std::int64_t pollIndex) {
  if (!polling_ || loop != loop_) return;  // cancelled
  const bool deepProbe = support::shouldIncludeDeepScreenProbe(
      snapshot_, pollIndex, support::deepScreenProbePollInterval);
  bridge_.fetchStatus(config_, deepProbe,
                      guarded([this, loop, pollIndex](std::optional<ProbeSnapshot> result) {
                        pollAnswered(loop, pollIndex, result);
                      }));
}

void PermissionsOnboardingViewModel::pollAnswered(std::uint64_t loop, std::int64_t pollIndex,
                                                  const std::optional<ProbeSnapshot>& result) {
  auto pause = missingPollPause;
  if (result) {
    // Only a poll answer that brings the first snapshot moves the selection, to the first missing
    // required permission. Later polls leave it alone so that they don't undo the user's choice.
    // This has to run before hasSnapshot_ is set below.
    if (!hasSnapshot_) {
      const auto required = GatePermissions::required();
      const auto missing = std::ranges::find_if(
          required, [&](GatePermission permission) { return !::isGranted(permission, *result); });
      selected_ = missing != required.end() ? *missing : GatePermission::microphone;
    }
    snapshot_ = *result;
    hasSnapshot_ = true;
    probeFailed_ = false;
    const bool anyMissing = std::ranges::any_of(GatePermissions::required(), [&](auto permission) {
      return !::isGranted(permission, *result);
    });
    // With no required permission missing, the pause grows from 500 to 2000 ms but polling goes
    // on, so a permission withdrawn later still shows up. A failed probe keeps the short pause.
    if (!anyMissing) pause = readyPollPause;
  } else {
    probeFailed_ = true;
  }
  changed();
  // A loop cancelled while its child ran still applies that answer, then ends.
  if (!polling_ || loop != loop_) return;
  // The pause starts only after an answer, so a loop has at most one status request in flight and
  // a slow child delays the next cycle.
  pause_ = scheduler_.after(pause, guarded([this, loop, pollIndex] {
                              pause_.reset();
                              runCycle(loop, pollIndex + 1);
                            }));
}

void PermissionsOnboardingViewModel::openSettings(GatePermission permission) {
  const std::string address = SettingsAddress::forPermission(permission);
  // An address that parse rejects is dropped silently, and the caller is not told.
  if (SettingsAddress::parse(address)) settings_.open(address);
}

void PermissionsOnboardingViewModel::openPrivacyRoot() {
  if (SettingsAddress::parse(SettingsAddress::privacyRoot)) {
    settings_.open(SettingsAddress::privacyRoot);
  }
}

void PermissionsOnboardingViewModel::finish() {
  // Polling is not stopped here; it runs until stopPolling or destruction.
  if (onFinished_) onFinished_();
}

void PermissionsOnboardingViewModel::changed() {
  if (onChanged_) onChanged_();
}
