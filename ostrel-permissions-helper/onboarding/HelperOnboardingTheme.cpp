/*
 * Supplies the onboarding window's look: fixed colour pairs, the light or dark choice, and the
 * location of the font. Each colour function builds its pair on the first call and returns a
 * reference to that one static. chooseAppearance yields the value that AdaptiveColor::resolved
 * needs to pick half of a pair. fontFile looks at the disk on each call and caches nothing.
 */
#include "HelperOnboardingTheme.h"

#include <system_error>

namespace HelperOnboardingTheme {

namespace {

AdaptiveColor adaptive(Rgba light, Rgba dark, double lightAlpha, double darkAlpha) {
  light.alpha = lightAlpha;
  dark.alpha = darkAlpha;
  return {light, dark};
}

}  // namespace

const AdaptiveColor& ground() {
  static const AdaptiveColor color =
      adaptive({0.957, 0.945, 0.914}, {0.086, 0.078, 0.059}, 1.0, 1.0);
  return color;
}

const AdaptiveColor& raised() {
  static const AdaptiveColor color = adaptive({0.98, 0.972, 0.949}, {0.122, 0.11, 0.082}, 1.0, 1.0);
  return color;
}

const AdaptiveColor& foreground() {
  static const AdaptiveColor color =
      adaptive({0.086, 0.078, 0.059}, {0.957, 0.945, 0.914}, 1.0, 1.0);
  return color;
}

const AdaptiveColor& secondary() {
  static const AdaptiveColor color =
      adaptive({0.424, 0.4, 0.357}, {0.957, 0.945, 0.914}, 1.0, 0.56);
  return color;
}

const AdaptiveColor& hairline() {
  static const AdaptiveColor color =
      adaptive({0.086, 0.078, 0.059}, {0.957, 0.945, 0.914}, 0.26, 0.12);
  return color;
}

// One signal is enough for dark, and a preference for light does not overrule the others: scheme 2
// with a theme ending in ":dark" still gives dark.
Appearance chooseAppearance(const AppearanceSignals& desktop) {
  if (desktop.freedesktopColorScheme == 1u) return Appearance::dark;
  if (desktop.gtkTheme && desktop.gtkTheme->ends_with(":dark")) return Appearance::dark;
  if (desktop.paletteWindowLightness && *desktop.paletteWindowLightness < 0.5) {
    return Appearance::dark;
  }
  return Appearance::light;
}

std::optional<std::filesystem::path> fontFile(const std::string& appBundlePath) {
  if (appBundlePath.empty()) return std::nullopt;
  const std::filesystem::path resources =
      std::filesystem::path(appBundlePath) / "Contents" / "Resources";
  for (const auto& folder : {resources / "Fonts", resources / "Resources" / "Fonts"}) {
    const auto candidate = folder / std::string(fontResourceName);
    // The error_code overload makes an unreadable folder count as no match instead of throwing.
    std::error_code error;
    if (std::filesystem::is_regular_file(candidate, error)) return candidate;
  }
  return std::nullopt;
}

}  // namespace HelperOnboardingTheme
