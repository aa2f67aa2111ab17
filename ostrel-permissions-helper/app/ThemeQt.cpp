/*
 * Gathers what the desktop says about colours and motion and converts the theme's plain values to
 * Qt's types. Settings come from the portal over D-Bus through portalSetting(), which returns
 * nothing on any failure, so callers fall back to other signals or a default. appearanceOf() only
 * collects the signals; the choice between them is chooseAppearance()'s.
 */
#include "ThemeQt.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFontDatabase>
#include <QPalette>
#include <QString>
#include <cstdlib>
#include <optional>

namespace ThemeQt {

namespace {

// Reads one value from the freedesktop settings portal; none without a session bus or portal.
std::optional<QVariant> portalSetting(const QString& group, const QString& key) {
  if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) return std::nullopt;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return std::nullopt;
  QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.portal.Desktop",
                                                     "/org/freedesktop/portal/desktop",
                                                     "org.freedesktop.portal.Settings", "Read");
  call << group << key;
  // Blocks the calling thread, for at most 300 ms, so a portal that does not answer cannot hang
  // the window.
  const QDBusMessage reply = bus.call(call, QDBus::Block, 300);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
    return std::nullopt;
  }
  QVariant value = reply.arguments().front();
  // The value comes wrapped in one or two variants.
  while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>()) {
    value = value.value<QDBusVariant>().variant();
  }
  return value;
}

std::optional<unsigned> freedesktopColorScheme() {
  // The static keeps the first result, including none, for the life of the process, so repeated
  // calls to appearanceOf() do not wait on the bus again.
  static const std::optional<unsigned> scheme = []() -> std::optional<unsigned> {
    const auto value = portalSetting("org.freedesktop.appearance", "color-scheme");
    if (!value) return std::nullopt;
    bool ok = false;
    const unsigned number = value->toUInt(&ok);
    return ok ? std::optional<unsigned>(number) : std::nullopt;
  }();
  return scheme;
}

}  // namespace

QColor color(const HelperOnboardingTheme::AdaptiveColor& adaptive,
             HelperOnboardingTheme::Appearance appearance) {
  const auto value = adaptive.resolved(appearance);
  return QColor::fromRgbF(static_cast<float>(value.red), static_cast<float>(value.green),
                          static_cast<float>(value.blue), static_cast<float>(value.alpha));
}

HelperOnboardingTheme::Appearance appearanceOf(const QWidget& widget) {
  HelperOnboardingTheme::AppearanceSignals desktop;
  // The desktop's palette for this kind of widget, not the window's own colours.
  desktop.paletteWindowLightness =
      QApplication::palette(&widget).color(QPalette::Window).lightnessF();
  desktop.freedesktopColorScheme = freedesktopColorScheme();
  if (const char* gtkTheme = std::getenv("GTK_THEME")) desktop.gtkTheme = gtkTheme;
  return HelperOnboardingTheme::chooseAppearance(desktop);
}

bool desktopPrefersReducedMotion() {
  const auto value = portalSetting("org.gnome.desktop.interface", "enable-animations");
  // True only for a boolean that is false. A missing portal or a value of another type counts as
  // no wish, and motion stays on.
  return value && value->typeId() == QMetaType::Bool && !value->toBool();
}

void registerFont(const std::string& appBundlePath) {
  if (const auto file = HelperOnboardingTheme::fontFile(appBundlePath)) {
    // The result is not checked: if loading fails, font() still has its sans-serif hint to fall
    // back on.
    QFontDatabase::addApplicationFont(QString::fromStdString(file->string()));
  }
}

QFont font(double points, QFont::Weight weight) {
  QFont font(QString::fromUtf8(HelperOnboardingTheme::fontFamily.data(),
                               static_cast<int>(HelperOnboardingTheme::fontFamily.size())));
  font.setStyleHint(QFont::SansSerif);
  // A pixel size keeps the text in step with the layout's units, whatever the screen's DPI. The
  // cast drops fractions, so 12.5 would become 12.
  font.setPixelSize(static_cast<int>(points));
  font.setWeight(weight);
  return font;
}

}  // namespace ThemeQt
