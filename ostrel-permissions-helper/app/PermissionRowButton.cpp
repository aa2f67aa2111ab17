#include "PermissionRowButton.h"

#include <QPainter>
#include <QPainterPath>

#include "SymbolIcon.h"
#include "ThemeQt.h"

namespace {
constexpr int minimumRowHeight = 48;
constexpr int sideInset = 14;
constexpr int spacing = 10;
constexpr int symbolFrame = 20;
constexpr int markSize = 16;
}  // namespace

PermissionRowButton::PermissionRowButton(GatePermission permission, AppearanceSource appearance,
                                         QWidget* parent)
    : QAbstractButton(parent), permission_(permission), appearance_(std::move(appearance)) {
  setFont(ThemeQt::font(13, QFont::Medium));
  setCheckable(true);
  setAutoExclusive(false);
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  const auto name = title(permission);
  setText(QString::fromUtf8(name.data(), static_cast<int>(name.size())));
}

void PermissionRowButton::setState(bool selected, std::string mark,
                                   const std::string& accessibleName) {
  selected_ = selected;
  setChecked(selected);
  mark_ = std::move(mark);
  setAccessibleName(QString::fromStdString(accessibleName));
  update();
}

QSize PermissionRowButton::sizeHint() const {
  return {268 - 24, std::max(minimumRowHeight, fontMetrics().height() + 16)};
}

void PermissionRowButton::paintEvent(QPaintEvent*) {
  const auto appearance = appearance_();
  const QColor foreground = ThemeQt::color(HelperOnboardingTheme::foreground(), appearance);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF bounds = QRectF(rect());
  if (selected_) {
    QColor tint = foreground;
    tint.setAlphaF(0.07f);
    QPainterPath shape;
    shape.addRoundedRect(bounds, 6, 6);
    painter.fillPath(shape, tint);
  }
  if (hasFocus()) {
    QColor ring = foreground;
    ring.setAlphaF(0.3f);
    painter.setPen(QPen(ring, 1.5));
    painter.drawRoundedRect(bounds.adjusted(1, 1, -1, -1), 5, 5);
  }
  const qreal ratio = devicePixelRatioF();
  int x = sideInset;
  const int middle = height() / 2;
  const QPixmap symbol = symbolPixmap(systemImage(permission_), 18, foreground, ratio);
  painter.drawPixmap(QPointF(x + (symbolFrame - 18) / 2.0, middle - 9), symbol);
  x += symbolFrame + spacing;

  const QPixmap mark = symbolPixmap(mark_, markSize, foreground, ratio);
  const int markX = width() - sideInset - markSize;
  painter.drawPixmap(QPointF(markX, middle - markSize / 2.0), mark);

  painter.setPen(foreground);
  painter.setFont(font());
  const QRect textRect(x, 0, std::max(0, markX - 4 - x), height());
  painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                   fontMetrics().elidedText(text(), Qt::ElideRight, textRect.width()));
}
