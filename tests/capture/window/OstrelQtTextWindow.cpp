// A plain Qt window of known lines, the same program on any Qt platform (xcb, wayland), so
// the capture tests and the benchmark read the same pixels whatever the window system.
//   ostrel-qt-text-window [--app-id ID] [--width W] [--height H] [--font-size PX]
//                         [--line TEXT]...
// Sizes are in points (device-independent pixels). Prints "ready" on standard output once the
// first frame is drawn.
#include <QApplication>
#include <QPainter>
#include <QTimer>
#include <QWidget>
#include <cstdio>

namespace {

class TextWindow : public QWidget {
 public:
  TextWindow(QStringList lines, int fontPixels)
      : lines_(std::move(lines)), fontPixels_(fontPixels) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    QFont font("Liberation Sans");
    font.setPixelSize(fontPixels_);
    painter.setFont(font);
    painter.setPen(Qt::black);
    // The layout of ostrel-test-window, so both programs show the same page.
    const double lineHeight = fontPixels_ * 1.6;
    for (int i = 0; i < lines_.size(); ++i)
      painter.drawText(QPointF(fontPixels_, fontPixels_ * 1.5 + lineHeight * i), lines_[i]);
    if (!announced_) {
      announced_ = true;
      // After this frame reaches the compositor.
      QTimer::singleShot(200, [] {
        std::puts("ready");
        std::fflush(stdout);
      });
    }
  }

 private:
  QStringList lines_;
  int fontPixels_;
  bool announced_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QString appID = "ostrel-qt-text-window";
  int width = 760, height = 300, fontPixels = 22;
  QStringList lines;
  const QStringList arguments = application.arguments();
  for (int i = 1; i + 1 < arguments.size(); i += 2) {
    const QString& option = arguments[i];
    const QString& value = arguments[i + 1];
    if (option == "--app-id")
      appID = value;
    else if (option == "--width")
      width = value.toInt();
    else if (option == "--height")
      height = value.toInt();
    else if (option == "--font-size")
      fontPixels = value.toInt();
    else if (option == "--line")
      lines << value;
  }
  // The Wayland app_id, and the X11 class through the application name.
  QGuiApplication::setDesktopFileName(appID);
  QCoreApplication::setApplicationName(appID);
  TextWindow window(lines, fontPixels);
  window.setWindowTitle(appID);
  window.setFixedSize(width, height);
  window.show();
  return application.exec();
}
