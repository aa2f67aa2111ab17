#pragma once

#include <QFont>
#include <QPaintDevice>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <memory>
#include <vector>

// One piece of text as a widget painted it: the run's own string, its line box (ascent to
// descent, advance width) in device pixels, the part of that box the widget could show, and the
// widget that painted it.
struct TextRun {
  QString text;
  QRectF box;
  QRectF visible;
  double baseline = 0;
  double fontPixels = 0;
  QPointer<QWidget> widget;
};

// A paint device that draws nothing and keeps every text run painted on it. Rendering a window
// onto it yields exactly the texts the toolkit drew, where it drew them.
class PaintRecorder : public QPaintDevice {
 public:
  PaintRecorder(QSize pixelSize, double devicePixelRatio);
  ~PaintRecorder() override;

  QPaintEngine* paintEngine() const override;
  // The widget whose paint event is running; text runs are credited to it.
  void setCurrentWidget(QWidget* widget);
  const std::vector<TextRun>& runs() const;

 protected:
  int metric(PaintDeviceMetric metric) const override;

 private:
  class Engine;
  QSize size_;
  double ratio_;
  std::unique_ptr<Engine> engine_;
};
