/*
 * Turns the few choices held in a Look into concrete colours, a palette and fonts, and makes those
 * choices at random. chooseLook fills a Look from the family lists, the pixel range and the accent
 * set. The colour methods then pick one of two fixed values by the dark flag, and palette()
 * spreads them over Qt's roles. Nothing is cached in a Look, so a field changed later shows in the
 * next call. missingFamilies checks the same lists that chooseLook picks from.
 */
#include "Look.h"

#include <QFontDatabase>
#include <array>

namespace {

// Linear blend per channel: share 0 gives a, share 1 gives b. The dark window's red of 43 mixed
// with white at 0.4 gives 43 * 0.6 + 255 * 0.4, about 128. Alpha is not carried over, so the
// result is opaque.
QColor mix(const QColor& a, const QColor& b, double share) {
  return QColor::fromRgbF(static_cast<float>(a.redF() * (1 - share) + b.redF() * share),
                          static_cast<float>(a.greenF() * (1 - share) + b.greenF() * share),
                          static_cast<float>(a.blueF() * (1 - share) + b.blueF() * share));
}

}  // namespace

QColor Look::window() const {
  return dark ? QColor(0x2b, 0x2b, 0x2e) : QColor(0xf2, 0xf2, 0xf0);
}
QColor Look::base() const {
  return dark ? QColor(0x1f, 0x1f, 0x22) : QColor(0xff, 0xff, 0xff);
}
QColor Look::alternate() const {
  return dark ? QColor(0x26, 0x26, 0x2a) : QColor(0xf6, 0xf7, 0xf9);
}
QColor Look::text() const {
  return dark ? QColor(0xe8, 0xe8, 0xea) : QColor(0x1d, 0x1d, 0x20);
}
QColor Look::dim() const {
  return dark ? QColor(0xa4, 0xa6, 0xad) : QColor(0x5f, 0x63, 0x6b);
}
QColor Look::line() const {
  return dark ? QColor(0x44, 0x44, 0x4a) : QColor(0xd6, 0xd6, 0xd9);
}
QColor Look::headerBar() const {
  return dark ? QColor(0x23, 0x23, 0x26) : QColor(0xe4, 0xe4, 0xe2);
}

QPalette Look::palette() const {
  QPalette p;
  // Both groups get the same colours, so a window without focus is drawn like an active one and
  // its selection keeps the accent.
  for (const auto group : {QPalette::Active, QPalette::Inactive}) {
    p.setColor(group, QPalette::Window, window());
    p.setColor(group, QPalette::WindowText, text());
    p.setColor(group, QPalette::Base, base());
    p.setColor(group, QPalette::AlternateBase, alternate());
    p.setColor(group, QPalette::Text, text());
    p.setColor(group, QPalette::Button, dark ? QColor(0x3a, 0x3a, 0x3f) : QColor(0xfa, 0xfa, 0xfa));
    p.setColor(group, QPalette::ButtonText, text());
    p.setColor(group, QPalette::Highlight, accent);
    p.setColor(group, QPalette::HighlightedText, textOn(accent));
    p.setColor(group, QPalette::PlaceholderText, dim());
    p.setColor(group, QPalette::Light, mix(window(), Qt::white, 0.4));
    p.setColor(group, QPalette::Midlight, mix(window(), Qt::white, 0.2));
    p.setColor(group, QPalette::Mid, line());
    p.setColor(group, QPalette::Dark, mix(window(), Qt::black, 0.35));
    p.setColor(group, QPalette::Shadow, mix(window(), Qt::black, 0.6));
    p.setColor(group, QPalette::ToolTipBase, base());
    p.setColor(group, QPalette::ToolTipText, text());
    p.setColor(group, QPalette::Link, accent);
  }
  p.setColor(QPalette::Disabled, QPalette::WindowText, dim());
  p.setColor(QPalette::Disabled, QPalette::Text, dim());
  p.setColor(QPalette::Disabled, QPalette::ButtonText, dim());
  p.setColor(QPalette::Disabled, QPalette::Window, window());
  p.setColor(QPalette::Disabled, QPalette::Base, base());
  // Read back from the Active group rather than written twice, so this has to stay after the loop
  // that sets it.
  p.setColor(QPalette::Disabled, QPalette::Button, p.color(QPalette::Active, QPalette::Button));
  return p;
}

QFont Look::ui(int pixelDelta, QFont::Weight weight) const {
  return uiPixelsExactly(uiPixels + pixelDelta, weight);
}

// The size is in pixels, so it does not depend on the screen's DPI. The floor of 8 keeps strongly
// negative deltas legible and keeps the value positive, as setPixelSize requires.
QFont Look::uiPixelsExactly(int pixels, QFont::Weight weight) const {
  QFont font(uiFamily);
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(std::max(pixels, 8));
  font.setWeight(weight);
  return font;
}

QFont Look::mono(int pixelDelta) const {
  QFont font(monoFamily);
  font.setStyleHint(QFont::TypeWriter);
  font.setFixedPitch(true);
  font.setPixelSize(std::max(monoPixels + pixelDelta, 8));
  return font;
}

// Built on the first call and kept until exit, so the returned reference stays valid. chooseLook
// draws an index below the size, so the list must not be empty.
const QStringList& uiFamilies() {
  static const QStringList families{"Cantarell", "DejaVu Sans", "Liberation Sans",
                                    "Open Sans", "Inter",       "Roboto"};
  return families;
}

const QStringList& monoFamilies() {
  static const QStringList families{"DejaVu Sans Mono", "Liberation Mono", "Hack", "JetBrains Mono",
                                    "Noto Sans Mono"};
  return families;
}

// Lists the interface families first, then the monospaced ones. QFontDatabase needs a
// QGuiApplication to exist before this is called.
QStringList missingFamilies() {
  const QStringList installed = QFontDatabase::families();
  QStringList missing;
  for (const QStringList* list : {&uiFamilies(), &monoFamilies()}) {
    for (const QString& family : *list) {
      if (!installed.contains(family, Qt::CaseInsensitive)) missing << family;
    }
  }
  return missing;
}

Look chooseLook(Rng& rng, bool dark, int minPixels, int maxPixels) {
  Look look;
  look.dark = dark;
  look.uiFamily = uiFamilies()[rng.below(static_cast<int>(uiFamilies().size()))];
  look.monoFamily = monoFamilies()[rng.below(static_cast<int>(monoFamilies().size()))];
  look.uiPixels = rng.between(minPixels, maxPixels);
  // The monospaced size has its own limits of 12 and 15. A range of 12 to 15 gives 12 to 15, while
  // 14 to 16 gives 14 to 15; a minPixels above 15 would put the lower bound over the upper one.
  look.monoPixels = rng.between(std::max(minPixels, 12), std::min(maxPixels + 1, 15));
  look.accent = accentColour(rng);
  return look;
}

QColor accentColour(Rng& rng) {
  static const std::array<QColor, 6> accents{QColor(0x1c, 0x64, 0xd2), QColor(0x1f, 0x7a, 0x4a),
                                             QColor(0x6b, 0x3f, 0xc2), QColor(0xc0, 0x2b, 0x2b),
                                             QColor(0xc4, 0x5a, 0x0b), QColor(0x0b, 0x7a, 0x80)};
  return accents[static_cast<std::size_t>(rng.below(static_cast<int>(accents.size())))];
}

QColor textOn(const QColor& ground) {
  // HSL lightness is the mean of the largest and smallest channel. The blue accent has (210 + 28)
  // / 2 / 255, about 0.47, and so takes the light text, as do the other five accents.
  return ground.lightnessF() > 0.6 ? QColor(0x1d, 0x1d, 0x20) : QColor(0xfa, 0xfa, 0xfa);
}
