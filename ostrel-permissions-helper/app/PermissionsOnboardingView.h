/*
 * Declares the onboarding content as a widget that owns one view model and keeps pointers to the
 * widgets it must refresh. The constructor creates both, and later changes of model or theme pass
 * through the private render() and applyTheme(). Show and hide events drive the model's polling.
 */
#pragma once

#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "HelperOnboardingTheme.h"
#include "OnboardingServices.h"
#include "OstrelPermissionsCore/HelperLaunchConfig.h"
#include "PermissionsOnboardingViewModel.h"

class QLabel;
class QGraphicsOpacityEffect;
class QPropertyAnimation;
class OnboardingButton;
class PermissionRowButton;

// The whole content of the onboarding window. It draws the view model and forwards the
// user's presses to it; every decision is the model's. The model's outside world is handed in
// and must outlive the view.
class PermissionsOnboardingView : public QWidget {
 public:
  PermissionsOnboardingView(HelperLaunchConfig config, OnboardingServices services,
                            std::function<void()> onFinished, QWidget* parent = nullptr);
  ~PermissionsOnboardingView() override;

  // The reference is valid only as long as the view, which owns the model.
  PermissionsOnboardingViewModel& model() { return *model_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void build();
  void applyTheme();
  void render();

  HelperOnboardingTheme::Appearance appearance_ = HelperOnboardingTheme::Appearance::light;
  std::unique_ptr<PermissionsOnboardingViewModel> model_;

  // These widgets are Qt children, deleted with their parents, so the raw pointers own nothing.
  // They are null until build() has run.
  QLabel* brand_ = nullptr;
  QLabel* setup_ = nullptr;
  QLabel* progress_ = nullptr;
  QLabel* title_ = nullptr;
  QLabel* subtitle_ = nullptr;
  QWidget* panel_ = nullptr;
  QWidget* divider_ = nullptr;
  // Same order and length as GatePermissions::allCases.
  std::array<PermissionRowButton*, 6> rows_{};
  QLabel* detailSymbol_ = nullptr;
  QLabel* detailTitle_ = nullptr;
  QLabel* detail_ = nullptr;
  QLabel* status_ = nullptr;
  QLabel* grantProblem_ = nullptr;
  OnboardingButton* grant_ = nullptr;
  OnboardingButton* checkAgain_ = nullptr;
  QLabel* hint_ = nullptr;
  QLabel* footer_ = nullptr;
  OnboardingButton* openSettings_ = nullptr;
  OnboardingButton* continue_ = nullptr;
  QGraphicsOpacityEffect* progressFade_ = nullptr;
  QPropertyAnimation* progressAnimation_ = nullptr;
  // The count last drawn from a snapshot; empty before the first one, which keeps that one from
  // fading.
  std::optional<int> shownGrantedCount_;
};
