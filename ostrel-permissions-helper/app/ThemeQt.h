#pragma once

#include <QColor>
#include <QFont>
#include <QWidget>
#include <string>

#include "HelperOnboardingTheme.h"

// The theme's values in Qt form, and the desktop signals that pick the appearance.
namespace ThemeQt {

QColor color(const HelperOnboardingTheme::AdaptiveColor& adaptive,
             HelperOnboardingTheme::Appearance appearance);

// The appearance `widget` is drawn in: its palette, the freedesktop colour-scheme setting
// (read once from the settings portal) and GTK_THEME.
HelperOnboardingTheme::Appearance appearanceOf(const QWidget& widget);

// Whether the desktop asks for reduced motion (GNOME's enable-animations, through the portal).
bool desktopPrefersReducedMotion();

// Loads the bundle's Commissioner font into the application's font database; does nothing
// when the bundle holds none.
void registerFont(const std::string& appBundlePath);

// The theme family at a size in points (device-independent pixels) and weight.
QFont font(double points, QFont::Weight weight);

}  // namespace ThemeQt
