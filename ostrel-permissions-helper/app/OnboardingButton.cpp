/*
 * Sizes and paints a push button from a style value built anew from the primary flag and the
 * enabled state, so a change of either needs no cached look to be updated. The appearance is asked
 * for at each paint, which lets a repaint pick up a new theme. Painting runs from back to front:
 * fill, border, focus ring, text.
 */
#include "OnboardingButton.h"

#include <QPainter>
#include <QPainterPath>

#include "ThemeQt.h"

OnboardingButton::OnboardingButton(bool primary, AppearanceSource appearance, QWidget* parent)
    : QAbstractButton(parent), primary_(primary), appearance_(std::move(appearance)) {
  setFont(ThemeQt::font(HelperOnboardingButtonStyle::fontSize, QFont::Medium));
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
}

QSize OnboardingButton::sizeHint() const {
  const HelperOnboardingButtonStyle style{primary_, isEnabled()};
  // The inset counts once for each side: a text 60 wide with an inset of 16 gives a width of 92.
  const int textWidth = fontMetrics().horizontalAdvance(text());
  return {textWidth + static_cast<int>(2 * style.horizontalInset()),
          static_cast<int>(HelperOnboardingButtonStyle::minimumHeight)};
}

void OnboardingButton::paintEvent(QPaintEvent*) {
  const HelperOnboardingButtonStyle style{primary_, isEnabled()};
  const auto appearance = appearance_();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Set before any drawing, so it dims the fill, border, ring and text alike.
  painter.setOpacity(style.opacity(isDown()));

  const QRectF bounds = QRectF(rect());
  const qreal radius = HelperOnboardingButtonStyle::cornerRadius;
  QPainterPath shape;
  shape.addRoundedRect(bounds, radius, radius);
  painter.fillPath(shape, ThemeQt::color(style.background(), appearance));
  if (const auto* border = style.border()) {
    // A pen is centred on its path, so the rectangle and radius shrink by half the border's width
    // to keep the stroke inside the button.
    const qreal half = HelperOnboardingButtonStyle::borderWidth / 2;
    painter.setPen(
        QPen(ThemeQt::color(*border, appearance), HelperOnboardingButtonStyle::borderWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(bounds.adjusted(half, half, -half, -half), radius - half,
                            radius - half);
  }
  if (hasFocus()) {
    QColor ring = ThemeQt::color(HelperOnboardingTheme::foreground(), appearance);
    ring.setAlphaF(0.35f);
    painter.setPen(QPen(ring, 2));
    painter.drawRoundedRect(bounds.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
  }
  painter.setPen(ThemeQt::color(style.textColor(), appearance));
  painter.setFont(font());
  painter.drawText(bounds.adjusted(style.horizontalInset(), 0, -style.horizontalInset(), 0),
                   Qt::AlignCenter, text());
}
