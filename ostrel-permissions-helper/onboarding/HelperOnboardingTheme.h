#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The onboarding window's own look: five colours that follow the light or dark appearance and
// the "Commissioner" type family from the main application's bundle.
namespace HelperOnboardingTheme {

enum class Appearance { light, dark };

struct Rgba {
  double red = 0;
  double green = 0;
  double blue = 0;
  double alpha = 1;
  friend bool operator==(const Rgba&, const Rgba&) = default;
};

// A colour with one value per appearance, picked each time it is drawn.
struct AdaptiveColor {
  Rgba light;
  Rgba dark;
  Rgba resolved(Appearance appearance) const {
    return appearance == Appearance::dark ? dark : light;
  }
};

const AdaptiveColor& ground();
const AdaptiveColor& raised();
const AdaptiveColor& foreground();
const AdaptiveColor& secondary();
const AdaptiveColor& hairline();

// What the desktop says about its colour scheme; each answer may be unknown.
struct AppearanceSignals {
  // Lightness (0..1) of the window colour of the palette the window is drawn with.
  std::optional<double> paletteWindowLightness;
  // The freedesktop "color-scheme" setting: 0 no preference, 1 prefer dark, 2 prefer light.
  std::optional<unsigned> freedesktopColorScheme;
  // GTK_THEME, whose ":dark" variant suffix also asks for dark.
  std::optional<std::string> gtkTheme;
};
// Dark only when some signal asks for it; light otherwise, including when nothing is known.
Appearance chooseAppearance(const AppearanceSignals& desktop);

inline constexpr std::string_view fontFamily = "Commissioner";
inline constexpr std::string_view fontResourceName = "Commissioner-Variable.ttf";

// The bundle's font file: Contents/Resources/Fonts first, then Contents/Resources/Resources/Fonts.
// None for an empty or wrong bundle path or when neither holds it.
std::optional<std::filesystem::path> fontFile(const std::string& appBundlePath);

}  // namespace HelperOnboardingTheme
