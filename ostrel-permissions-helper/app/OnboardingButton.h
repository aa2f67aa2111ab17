/*
 * Declares a button that is made primary or not at construction and asks its appearance source for
 * the current theme.
 */
#pragma once

#include <QAbstractButton>
#include <functional>

#include "HelperOnboardingButtonStyle.h"

// A push button drawn with the onboarding button style.
class OnboardingButton : public QAbstractButton {
 public:
  using AppearanceSource = std::function<HelperOnboardingTheme::Appearance()>;
  OnboardingButton(bool primary, AppearanceSource appearance, QWidget* parent = nullptr);

  QSize sizeHint() const override;
  // Keeps layouts from squeezing the button until its text no longer fits.
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool primary_;
  AppearanceSource appearance_;
};
