#pragma once

#include "HelperOnboardingTheme.h"

// The onboarding window's one button style, primary (filled) or secondary (bordered). Plain
// values; the window's button widget draws with them.
struct HelperOnboardingButtonStyle {
  bool primary = true;
  bool isEnabled = true;

  static constexpr double fontSize = 13;
  static constexpr double minimumHeight = 44;
  static constexpr double cornerRadius = 8;
  static constexpr double borderWidth = 1;

  double horizontalInset() const { return primary ? 24 : 14; }
  const HelperOnboardingTheme::AdaptiveColor& textColor() const {
    return primary ? HelperOnboardingTheme::ground() : HelperOnboardingTheme::foreground();
  }
  const HelperOnboardingTheme::AdaptiveColor& background() const {
    return primary ? HelperOnboardingTheme::foreground() : HelperOnboardingTheme::raised();
  }
  // None for the primary form: its border is clear.
  const HelperOnboardingTheme::AdaptiveColor* border() const {
    return primary ? nullptr : &HelperOnboardingTheme::hairline();
  }
  double opacity(bool isPressed) const {
    if (!isEnabled) return 0.45;
    return isPressed ? 0.76 : 1.0;
  }
};
