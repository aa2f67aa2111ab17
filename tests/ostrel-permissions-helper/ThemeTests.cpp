/*
 * Pins the fixed values and choices behind the onboarding window's look: colours, light or dark
 * appearance, button form, font file and icon names. The tests call the lookup functions directly
 * and open no window. Only the font test writes to disk, below the path its TemporaryHome
 * supplies.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "HelperOnboardingButtonStyle.h"
#include "HelperOnboardingTheme.h"
#include "OstrelPermissionsCore/GatePermission.h"
#include "SymbolIcons.h"
#include "TemporaryHome.h"

namespace {

namespace theme = HelperOnboardingTheme;
using theme::Appearance;
using theme::Rgba;

TEST(HelperOnboardingTheme, ColoursHaveTheirExactComponentsInBothAppearances) {
  struct Case {
    const char* name;
    const theme::AdaptiveColor& color;
    Rgba light;
    Rgba dark;
  };
  // Ground and foreground swap their components between light and dark. Hairline is the foreground
  // colour with alpha 0.26 or 0.12, and dark secondary is the foreground at 0.56, so changing the
  // foreground means revisiting those rows too.
  const Case cases[] = {
      {"ground", theme::ground(), {0.957, 0.945, 0.914, 1.0}, {0.086, 0.078, 0.059, 1.0}},
      {"raised", theme::raised(), {0.98, 0.972, 0.949, 1.0}, {0.122, 0.11, 0.082, 1.0}},
      {"foreground", theme::foreground(), {0.086, 0.078, 0.059, 1.0}, {0.957, 0.945, 0.914, 1.0}},
      {"secondary", theme::secondary(), {0.424, 0.4, 0.357, 1.0}, {0.957, 0.945, 0.914, 0.56}},
      {"hairline", theme::hairline(), {0.086, 0.078, 0.059, 0.26}, {0.957, 0.945, 0.914, 0.12}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.color.resolved(Appearance::light), c.light) << c.name;
    EXPECT_EQ(c.color.resolved(Appearance::dark), c.dark) << c.name;
  }
}

TEST(HelperOnboardingTheme, OnlyADarkSignalGivesTheDarkAppearance) {
  struct Case {
    theme::AppearanceSignals signals;
    Appearance expected;
  };
  // With no signal the result is light. A second signal of 1 gives dark even beside a first signal
  // of 0.94, while 0 and 2 leave that light. The third signal counts as dark for "Adwaita:dark"
  // but not for plain "Adwaita".
  const Case cases[] = {
      {{}, Appearance::light},
      {{0.94, std::nullopt, std::nullopt}, Appearance::light},
      {{0.12, std::nullopt, std::nullopt}, Appearance::dark},
      {{0.94, 1u, std::nullopt}, Appearance::dark},
      {{0.94, 2u, std::nullopt}, Appearance::light},
      {{0.94, 0u, std::nullopt}, Appearance::light},
      {{std::nullopt, std::nullopt, "Adwaita:dark"}, Appearance::dark},
      {{std::nullopt, std::nullopt, "Adwaita"}, Appearance::light},
  };
  for (const Case& c : cases) EXPECT_EQ(theme::chooseAppearance(c.signals), c.expected);
}

TEST(HelperOnboardingButtonStyle, FormsAndOpacity) {
  const HelperOnboardingButtonStyle primary{true, true};
  const HelperOnboardingButtonStyle secondary{false, true};
  EXPECT_EQ(primary.horizontalInset(), 24);
  EXPECT_EQ(secondary.horizontalInset(), 14);
  // Addresses are compared, not values: the style has to hand out the theme's own colour objects,
  // and a copy with equal components would fail. A null border means that the primary form has
  // none.
  EXPECT_EQ(&primary.background(), &theme::foreground());
  EXPECT_EQ(&primary.textColor(), &theme::ground());
  EXPECT_EQ(primary.border(), nullptr);
  EXPECT_EQ(&secondary.background(), &theme::raised());
  EXPECT_EQ(&secondary.textColor(), &theme::foreground());
  EXPECT_EQ(secondary.border(), &theme::hairline());

  EXPECT_EQ(primary.opacity(false), 1.0);
  EXPECT_EQ(primary.opacity(true), 0.76);
  // With the second constructor flag false, the opacity argument no longer matters: both forms
  // stay at 0.45, where the enabled primary form drops from 1.0 to 0.76.
  for (const bool primaryForm : {true, false}) {
    const HelperOnboardingButtonStyle disabled{primaryForm, false};
    EXPECT_EQ(disabled.opacity(false), 0.45);
    EXPECT_EQ(disabled.opacity(true), 0.45);
  }
}

TEST(HelperOnboardingTheme, FindsTheBundleFontInEitherResourceFolder) {
  ostrel::testing::TemporaryHome home;
  const auto bundle = home.path() / "Ostrel.app";
  const auto nested = bundle / "Contents/Resources/Resources/Fonts";
  const auto plain = bundle / "Contents/Resources/Fonts";

  EXPECT_EQ(theme::fontFile(""), std::nullopt);
  EXPECT_EQ(theme::fontFile((home.path() / "Missing.app").string()), std::nullopt);
  std::filesystem::create_directories(plain);
  // An existing but empty font folder is not enough; the font file itself must be there.
  EXPECT_EQ(theme::fontFile(bundle.string()), std::nullopt);

  std::filesystem::create_directories(nested);
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // lookup. Its content is not a real font, so the lookup has to go by the file's presence.
  std::ofstream(nested / "Commissioner-Variable.ttf") << "font";
  EXPECT_EQ(theme::fontFile(bundle.string()), nested / "Commissioner-Variable.ttf");
  // The nested file is written first to show that it is found by itself. Once both exist, the
  // plain folder wins; creating the plain file first would hide the nested case.
  std::ofstream(plain / "Commissioner-Variable.ttf") << "font";
  EXPECT_EQ(theme::fontFile(bundle.string()), plain / "Commissioner-Variable.ttf");
}

TEST(SymbolIcons, EveryPermissionSymbolHasThemeNames) {
  for (const GatePermission permission : GatePermissions::allCases) {
    EXPECT_FALSE(SymbolIcons::themeNames(systemImage(permission)).empty()) << title(permission);
  }
  EXPECT_FALSE(SymbolIcons::themeNames("checkmark.circle.fill").empty());
  // An unknown symbol gives an empty list, which is why the checks above look for non-empty ones.
  EXPECT_TRUE(SymbolIcons::themeNames("no.such.symbol").empty());
}

}  // namespace
