#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>
#include <QStringList>

#include "Words.h"

// The appearance of one corpus window: light or dark, the desktop's type faces and sizes
// (in pixels at scale 1), and its accent colour.
struct Look {
  bool dark = false;
  QString uiFamily;
  int uiPixels = 13;
  QString monoFamily;
  int monoPixels = 13;
  QColor accent;

  QColor window() const;     // window ground
  QColor base() const;       // ground of lists, fields and documents
  QColor alternate() const;  // every other row
  QColor text() const;
  QColor dim() const;        // secondary text
  QColor line() const;       // separators and borders
  QColor headerBar() const;  // title bar ground
  QPalette palette() const;
  QFont ui(int pixelDelta = 0, QFont::Weight weight = QFont::Normal) const;
  QFont uiPixelsExactly(int pixels, QFont::Weight weight = QFont::Normal) const;
  QFont mono(int pixelDelta = 0) const;
};

// Families this corpus draws with (installed by scripts/setup.sh); one of them is chosen per
// window.
const QStringList& uiFamilies();
const QStringList& monoFamilies();
// The families above that fontconfig cannot find on this machine.
QStringList missingFamilies();

// A look chosen by the generator: the families and sizes (10 to 16 px) vary per window.
Look chooseLook(Rng& rng, bool dark, int minPixels = 12, int maxPixels = 15);

// A colour from the accent set (blue, green, violet, red, orange, teal).
QColor accentColour(Rng& rng);
// A readable text colour on the given ground.
QColor textOn(const QColor& ground);
