#pragma once

#include <QLabel>

// A label that assistive technology announces as a heading.
class HeadingLabel : public QLabel {
 public:
  explicit HeadingLabel(QWidget* parent = nullptr);
};
