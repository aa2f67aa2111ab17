/*
 * Paints one permission's row and holds the state shown in it. The owner pushes selection, mark
 * and accessible name in through setState(), which schedules a repaint; the appearance is fetched
 * during the paint itself. The row is laid out from both ends, with the symbol at the left and the
 * mark at the right, and the title takes what is left between them.
 */
#include "PermissionRowButton.h"

#include <QPainter>
#include <QPainterPath>

#include "HelperOnboardingMetrics.h"
#include "SymbolIcon.h"
#include "ThemeQt.h"

namespace {
using Metrics = HelperOnboardingMetrics;
}  // namespace

PermissionRowButton::PermissionRowButton(GatePermission permission, AppearanceSource appearance,
                                         QWidget* parent)
    : QAbstractButton(parent), permission_(permission), appearance_(std::move(appearance)) {
  setFont(ThemeQt::font(Metrics::rowFontSize, QFont::Medium));
  setCheckable(true);
  // Selection is set from outside through setState(), not by Qt's grouping of sibling buttons.
  setAutoExclusive(false);
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  const auto name = title(permission);
  setText(QString::fromUtf8(name.data(), static_cast<int>(name.size())));
}

void PermissionRowButton::setState(bool selected, std::string mark,
                                   const std::string& accessibleName) {
  selected_ = selected;
  // Brings the checked state that Qt holds back in line with `selected_`. Painting reads
  // `selected_`, so the toggle Qt makes on a click does not move the tint by itself.
  setChecked(selected);
  mark_ = std::move(mark);
  setAccessibleName(QString::fromStdString(accessibleName));
  // Needed even when the checked state stays the same, since the mark may have changed.
  update();
}

QSize PermissionRowButton::sizeHint() const {
  // The height follows the font but never falls below the row minimum: a font 20 high asks for 36,
  // and a larger minimum wins.
  return {Metrics::listWidth - 2 * Metrics::listInset,
          std::max(Metrics::rowMinimumHeight, fontMetrics().height() + 16)};
}

void PermissionRowButton::paintEvent(QPaintEvent*) {
  const auto appearance = appearance_();
  const QColor foreground = ThemeQt::color(HelperOnboardingTheme::foreground(), appearance);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF bounds = QRectF(rect());
  // The tint goes down first so that the ring, symbols and title are drawn on top of it.
  if (selected_) {
    QColor tint = foreground;
    tint.setAlphaF(static_cast<float>(Metrics::rowSelectedTint));
    QPainterPath shape;
    shape.addRoundedRect(bounds, Metrics::rowCornerRadius, Metrics::rowCornerRadius);
    painter.fillPath(shape, tint);
  }
  if (hasFocus()) {
    QColor ring = foreground;
    ring.setAlphaF(0.3f);
    painter.setPen(QPen(ring, 1.5));
    painter.drawRoundedRect(bounds.adjusted(1, 1, -1, -1), Metrics::rowCornerRadius - 1,
                            Metrics::rowCornerRadius - 1);
  }
  const qreal ratio = devicePixelRatioF();
  int x = Metrics::rowSideInset;
  const int middle = height() / 2;
  const QPixmap symbol =
      symbolPixmap(systemImage(permission_), Metrics::rowSymbolSize, foreground, ratio);
  // Centres the symbol in its frame: a frame of 24 and a symbol of 16 leave 4 on each side.
  painter.drawPixmap(QPointF(x + (Metrics::rowSymbolFrame - Metrics::rowSymbolSize) / 2.0,
                             middle - Metrics::rowSymbolSize / 2.0),
                     symbol);
  // Steps over the whole frame, not the symbol, so titles start at the same place in every row.
  x += Metrics::rowSymbolFrame + Metrics::rowItemSpacing;

  const QPixmap mark = symbolPixmap(mark_, Metrics::rowMarkSize, foreground, ratio);
  const int markX = width() - Metrics::rowSideInset - Metrics::rowMarkSize;
  painter.drawPixmap(QPointF(markX, middle - Metrics::rowMarkSize / 2.0), mark);

  painter.setPen(foreground);
  painter.setFont(font());
  // In a very narrow row the mark can lie left of the title's start; the width is then 0 instead
  // of negative.
  const QRect textRect(x, 0, std::max(0, markX - Metrics::rowMarkGap - x), height());
  painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                   fontMetrics().elidedText(text(), Qt::ElideRight, textRect.width()));
}
