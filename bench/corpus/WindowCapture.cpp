/*
 * Turns a widget window into pixels plus the text painted to make them. Layout and pending events
 * are settled first, so that the image pass and the recorder pass paint the same state.
 */
#include "WindowCapture.h"

#include <QApplication>
#include <QEvent>
#include <QLayout>

namespace {

// Credits each text run to the widget whose paint event is running when it is drawn.
class PaintingWidgetTracker : public QObject {
 public:
  explicit PaintingWidgetTracker(PaintRecorder& recorder) : recorder_(recorder) {}

 protected:
  // Runs before the widget's own paintEvent, so the recorder knows the widget before any text
  // arrives. Returning false lets the painting go on.
  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() == QEvent::Paint && object->isWidgetType()) {
      recorder_.setCurrentWidget(static_cast<QWidget*>(object));
    }
    return false;
  }

 private:
  PaintRecorder& recorder_;
};

}  // namespace

WindowCapture captureWindow(QWidget& window, double ratio) {
  window.ensurePolished();
  if (window.layout()) window.layout()->activate();
  QApplication::processEvents();

  WindowCapture capture;
  const QSize pixels = window.size() * ratio;
  capture.image = QImage(pixels, QImage::Format_RGB32);
  capture.image.setDevicePixelRatio(ratio);
  capture.image.fill(window.palette().color(QPalette::Window));
  window.render(&capture.image);

  PaintRecorder recorder(pixels, ratio);
  PaintingWidgetTracker tracker(recorder);
  qApp->installEventFilter(&tracker);
  window.render(&recorder);
  qApp->removeEventFilter(&tracker);
  capture.runs = recorder.runs();
  // Rendering is over; at ratio 1 the image is measured in its real pixels.
  capture.image.setDevicePixelRatio(1);
  return capture;
}
