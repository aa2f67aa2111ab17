/*
 * Captures the text of a Qt paint pass as data in place of pixels. A QPainter on the recorder
 * works through its single Engine: updateState stores the transform and pen alpha, and
 * drawTextItem combines them with the current widget into a TextRun. The caller must therefore
 * name the widget before its text is painted. Runs pile up in paint order, as begin and end clear
 * nothing, so a fresh list needs a new recorder.
 */
#include "PaintRecorder.h"

#include <QPaintEngine>
#include <QTransform>

class PaintRecorder::Engine : public QPaintEngine {
 public:
  // Claims all features, so that QPainter passes work on rather than emulating a feature it
  // believes is lacking.
  explicit Engine(QSize size) : QPaintEngine(QPaintEngine::AllFeatures), size_(size) {}

  bool begin(QPaintDevice*) override { return true; }
  bool end() override { return true; }
  Type type() const override { return QPaintEngine::User; }

  void updateState(const QPaintEngineState& state) override {
    // Only the parts flagged dirty are read; the others keep the value stored earlier.
    if (state.state() & QPaintEngine::DirtyTransform) transform_ = state.transform();
    if (state.state() & QPaintEngine::DirtyPen) penAlpha_ = state.pen().color().alphaF();
  }

  void drawTextItem(const QPointF& origin, const QTextItem& item) override {
    // Text in a fully transparent pen is not on screen.
    if (penAlpha_ < 0.1) return;
    // The origin lies on the baseline. With y 20, ascent 12 and descent 3 the box runs from 8 to
    // 23.
    const QRectF logical(origin.x(), origin.y() - item.ascent(), item.width(),
                         item.ascent() + item.descent());
    TextRun run;
    run.text = item.text();
    run.box = transform_.mapRect(logical);
    run.baseline = transform_.map(origin).y();
    // pixelSize() is -1 for a font set in points, and the ascent then stands in. m22 is the
    // vertical scale, so 13 pixels at a scale of 2 give 26.
    run.fontPixels = item.font().pixelSize() > 0 ? item.font().pixelSize() * transform_.m22()
                                                 : item.ascent() * transform_.m22();
    QRectF shown = run.box.intersected(QRectF(QPointF(0, 0), QSizeF(size_)));
    if (const QRegion clip = systemClip(); !clip.isEmpty()) {
      // Uses the clip's bounding rectangle, so for an irregular region the visible part can be
      // larger than what really shows.
      shown = shown.intersected(QRectF(clip.boundingRect()));
    }
    run.visible = shown;
    run.widget = widget_;
    runs_.push_back(std::move(run));
  }

  // Shapes and images are not recorded.
  void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
  void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}
  void drawTiledPixmap(const QRectF&, const QPixmap&, const QPointF&) override {}
  void drawPath(const QPainterPath&) override {}
  void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
  void drawPolygon(const QPoint*, int, PolygonDrawMode) override {}
  void drawRects(const QRectF*, int) override {}
  void drawRects(const QRect*, int) override {}
  void drawLines(const QLineF*, int) override {}
  void drawLines(const QLine*, int) override {}
  void drawEllipse(const QRectF&) override {}
  void drawEllipse(const QRect&) override {}
  void drawPoints(const QPointF*, int) override {}
  void drawPoints(const QPoint*, int) override {}

  QSize size_;
  QTransform transform_;
  double penAlpha_ = 1;
  QPointer<QWidget> widget_;
  std::vector<TextRun> runs_;
};

PaintRecorder::PaintRecorder(QSize pixelSize, double devicePixelRatio)
    : size_(pixelSize), ratio_(devicePixelRatio), engine_(std::make_unique<Engine>(pixelSize)) {}

// Defined here because unique_ptr needs the complete Engine type to delete it.
PaintRecorder::~PaintRecorder() = default;

QPaintEngine* PaintRecorder::paintEngine() const {
  return engine_.get();
}

void PaintRecorder::setCurrentWidget(QWidget* widget) {
  engine_->widget_ = widget;
}

const std::vector<TextRun>& PaintRecorder::runs() const {
  return engine_->runs_;
}

int PaintRecorder::metric(PaintDeviceMetric metric) const {
  switch (metric) {
    case PdmWidth: return size_.width();
    case PdmHeight: return size_.height();
    case PdmWidthMM: return qRound(size_.width() * 25.4 / 96.0);
    case PdmHeightMM: return qRound(size_.height() * 25.4 / 96.0);
    case PdmNumColors: return 0;
    case PdmDepth: return 32;
    case PdmDpiX:
    case PdmDpiY:
    case PdmPhysicalDpiX:
    case PdmPhysicalDpiY: return 96;
    // This metric is an integer, so 1.5 reports 2; the scaled one below keeps the fraction.
    case PdmDevicePixelRatio: return qRound(ratio_);
    case PdmDevicePixelRatioScaled: return qRound(ratio_ * devicePixelRatioFScale());
  }
  return 0;
}
