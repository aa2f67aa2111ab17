/*
 * Gives heading labels an accessible interface with the heading role and the label's current text
 * as its name. Constructing the first label installs the factory through which Qt obtains that
 * interface.
 */
#include "HeadingLabel.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace {

class HeadingAccessible : public QAccessibleWidget {
 public:
  explicit HeadingAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Heading) {}
  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Name) return static_cast<const QLabel*>(widget())->text();
    return QAccessibleWidget::text(kind);
  }
};

QAccessibleInterface* headingFactory(const QString&, QObject* object) {
  if (auto* heading = dynamic_cast<HeadingLabel*>(object)) return new HeadingAccessible(heading);
  // Null tells Qt that this factory does not serve the object.
  return nullptr;
}

}  // namespace

HeadingLabel::HeadingLabel(QWidget* parent) : QLabel(parent) {
  static const bool installed = [] {
    QAccessible::installFactory(headingFactory);
    return true;
  }();
  (void)installed;
}
