/*
 * Builds the onboarding widgets once and from then on only refreshes them from the view model.
 * Presses on rows and buttons become calls on the model; the model's change callback runs
 * render(), which copies its state back into the same widgets, so no press handler edits a label
 * itself. Showing the view starts the model's polling and hiding it stops it. Colours take another
 * way: PanelFrame and Hairline ask for appearance_ each time they paint, while labels get palettes
 * from applyTheme(). The order is build, theme, render, because the last two dereference widgets
 * that build() creates.
 */
#include "PermissionsOnboardingView.h"

#include <QEasingCurve>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

#include "HeadingLabel.h"
#include "HelperOnboardingMetrics.h"
#include "OnboardingButton.h"
#include "PermissionRowButton.h"
#include "SymbolIcon.h"
#include "ThemeQt.h"

namespace {

using HelperOnboardingTheme::Appearance;
using Metrics = HelperOnboardingMetrics;

// The length is passed along because a string_view need not end in a null byte; without it
// fromUtf8 could read past the view.
QString text(std::string_view value) {
  return QString::fromUtf8(value.data(), static_cast<int>(value.size()));
}

// The main panel: `raised` ground, rounded corners and a hairline border inside the edge.
class PanelFrame : public QWidget {
 public:
  // Takes a function rather than a value so that each paint asks for the current appearance; after
  // a theme change a repaint is enough and nothing has to be pushed into the panel.
  PanelFrame(std::function<Appearance()> appearance, QWidget* parent)
      : QWidget(parent), appearance_(std::move(appearance)) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto appearance = appearance_();
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), Metrics::panelCornerRadius, Metrics::panelCornerRadius);
    painter.fillPath(shape, ThemeQt::color(HelperOnboardingTheme::raised(), appearance));
    // The border lies inside the edge: its middle half a line in.
    const double half = Metrics::hairlineWidth / 2.0;
    painter.setPen(QPen(ThemeQt::color(HelperOnboardingTheme::hairline(), appearance),
                        Metrics::hairlineWidth));
    // A pen straddles its path. With a hairline of 1 and a corner radius of 8, half is 0.5: the
    // path runs 0.5 inside the edge with radius 7.5, so the stroke covers the outermost unit and
    // its outer curve matches the filled shape.
    painter.drawRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half),
                            Metrics::panelCornerRadius - half, Metrics::panelCornerRadius - half);
  }

 private:
  std::function<Appearance()> appearance_;
};

// A one-point vertical line in `hairline`.
class Hairline : public QWidget {
 public:
  Hairline(std::function<Appearance()> appearance, QWidget* parent)
      : QWidget(parent), appearance_(std::move(appearance)) {
    // Only the width is fixed; the height follows the row layout the line is placed in.
    setFixedWidth(Metrics::hairlineWidth);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), ThemeQt::color(HelperOnboardingTheme::hairline(), appearance_()));
  }

 private:
  std::function<Appearance()> appearance_;
};

// Plain text is forced so that a message from the model containing angle brackets shows literally
// instead of being read as rich text. The parent owns the returned label.
QLabel* makeLabel(QWidget* parent, double size, QFont::Weight weight, bool wrap = false) {
  auto* label = new QLabel(parent);
  label->setFont(ThemeQt::font(size, weight));
  label->setWordWrap(wrap);
  label->setTextFormat(Qt::PlainText);
  return label;
}

// Wraps content in a frameless area that follows the viewport's width and shows at most a vertical
// scroll bar. setWidget() takes ownership, which is why the callers create their content without a
// parent.
QScrollArea* makeScrollArea(QWidget* parent, QWidget* content) {
  auto* area = new QScrollArea(parent);
  area->setFrameShape(QFrame::NoFrame);
  area->setWidgetResizable(true);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->setWidget(content);
  // setWidget() turns on the content's background fill, so clearing it has to come afterwards.
  // With viewport and content both unfilled, the raised ground painted by PanelFrame shows
  // through.
  area->viewport()->setAutoFillBackground(false);
  content->setAutoFillBackground(false);
  return area;
}

}  // namespace

PermissionsOnboardingView::PermissionsOnboardingView(HelperLaunchConfig config,
                                                     OnboardingServices services,
                                                     std::function<void()> onFinished,
                                                     QWidget* parent)
    : QWidget(parent) {
  model_ = std::make_unique<PermissionsOnboardingViewModel>(std::move(config),
                                                            std::move(onFinished), services.bridge,
                                                            services.scheduler, services.settings);
  model_->setReduceMotion(ThemeQt::desktopPrefersReducedMotion());
  // Must be known before applyTheme() and render(), which take the palettes and the detail
  // symbol's colour from it.
  appearance_ = ThemeQt::appearanceOf(*this);
  build();
  applyTheme();
  // Registered only once the widgets exist, since render() dereferences them. The explicit call
  // below draws the first state without waiting for a change.
  model_->setOnChanged([this] { render(); });
  render();
}

PermissionsOnboardingView::~PermissionsOnboardingView() {
  // The model goes before the widgets it calls back into.
  model_.reset();
}

void PermissionsOnboardingView::build() {
  // Reads the member on each call, so the widgets given this function follow appearance_ after it
  // changes.
  const auto appearance = [this] { return appearance_; };
  setMinimumSize(Metrics::minimumWidth, Metrics::minimumHeight);
  setAutoFillBackground(true);

  auto* root = new QVBoxLayout(this);
  const int inset = Metrics::contentInset;
  root->setContentsMargins(inset, inset, inset, inset);
  root->setSpacing(Metrics::contentSpacing);

  // Header row.
  auto* header = new QWidget(this);
  header->setFixedHeight(Metrics::headerHeight);
  auto* headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(0, 0, 0, 0);
  headerRow->setSpacing(Metrics::headerSpacing);
  brand_ = makeLabel(header, Metrics::brandFontSize, QFont::DemiBold);
  brand_->setText("Ostrel");
  setup_ = makeLabel(header, Metrics::brandFontSize, QFont::Normal);
  setup_->setText("Setup");
  progress_ = makeLabel(header, Metrics::progressFontSize, QFont::Normal);
  // A child widget has no opacity of its own, so the fade animates this effect.
  // setGraphicsEffect() hands the effect to the label; the animation belongs to the view. It rests
  // at 1.0, fully visible, until render() starts a fade.
  progressFade_ = new QGraphicsOpacityEffect(progress_);
  progressFade_->setOpacity(1.0);
  progress_->setGraphicsEffect(progressFade_);
  progressAnimation_ = new QPropertyAnimation(progressFade_, "opacity", this);
  progressAnimation_->setEasingCurve(QEasingCurve::OutCubic);
  headerRow->addWidget(brand_, 0, Qt::AlignVCenter);
  headerRow->addWidget(setup_, 0, Qt::AlignVCenter);
  headerRow->addStretch(1);
  headerRow->addWidget(progress_, 0, Qt::AlignVCenter);
  root->addWidget(header);

  title_ = new HeadingLabel(this);
  title_->setFont(ThemeQt::font(Metrics::titleFontSize, QFont::Medium));
  title_->setWordWrap(true);
  title_->setTextFormat(Qt::PlainText);
  title_->setText(QString::fromUtf8("Give Ostrel the access it needs."));
  root->addWidget(title_);
  subtitle_ = makeLabel(this, Metrics::subtitleFontSize, QFont::Normal, true);
  subtitle_->setText(
      QString::fromUtf8("Choose a permission to see what it unlocks. Your progress updates here."));
  root->addWidget(subtitle_);

  // Main panel: the permission list, a hairline, the detail of the chosen permission.
  panel_ = new PanelFrame(appearance, this);
  auto* panelRow = new QHBoxLayout(panel_);
  const int border = Metrics::hairlineWidth;
  // Keeps the children one hairline away from the edge, where PanelFrame paints its border;
  // otherwise they could draw over it.
  panelRow->setContentsMargins(border, border, border, border);
  panelRow->setSpacing(0);

  auto* list = new QWidget;
  auto* listColumn = new QVBoxLayout(list);
  const int listInset = Metrics::listInset;
  listColumn->setContentsMargins(listInset, listInset, listInset, listInset);
  listColumn->setSpacing(Metrics::rowSpacing);
  // Row i belongs to allCases[i] and goes into rows_[i]. That array has a fixed size which must
  // match allCases: an extra case would write past the end, a missing one would leave a null that
  // render() dereferences.
  for (std::size_t i = 0; i < GatePermissions::allCases.size(); ++i) {
    const GatePermission permission = GatePermissions::allCases[i];
    auto* row = new PermissionRowButton(permission, appearance, list);
    QObject::connect(row, &QAbstractButton::clicked, this,
                     [this, permission] { model_->select(permission); });
    listColumn->addWidget(row);
    rows_[i] = row;
  }
  listColumn->addStretch(1);
  auto* listArea = makeScrollArea(panel_, list);
  listArea->setFixedWidth(Metrics::listWidth);
  panelRow->addWidget(listArea);

  divider_ = new Hairline(appearance, panel_);
  panelRow->addWidget(divider_);

  auto* detailContent = new QWidget;
  auto* detailColumn = new QVBoxLayout(detailContent);
  const int detailInset = Metrics::detailInset;
  detailColumn->setContentsMargins(detailInset, detailInset, detailInset, detailInset);
  detailColumn->setSpacing(Metrics::detailSpacing);
  auto* detailHeader = new QHBoxLayout;
  detailHeader->setSpacing(Metrics::detailHeaderSpacing);
  detailSymbol_ = new QLabel(detailContent);
  detailSymbol_->setFixedSize(Metrics::detailSymbolFrame, Metrics::detailSymbolFrame);
  detailSymbol_->setAccessibleName(QString());
  detailTitle_ = makeLabel(detailContent, Metrics::detailTitleFontSize, QFont::Medium);
  detailHeader->addWidget(detailSymbol_, 0, Qt::AlignVCenter);
  detailHeader->addWidget(detailTitle_, 0, Qt::AlignVCenter);
  detailHeader->addStretch(1);
  detailColumn->addLayout(detailHeader);
  detail_ = makeLabel(detailContent, Metrics::detailFontSize, QFont::Normal, true);
  detailColumn->addWidget(detail_);
  status_ = makeLabel(detailContent, Metrics::statusFontSize, QFont::Medium, true);
  detailColumn->addWidget(status_);
  // Under the status: why the last grant did not take.
  grantProblem_ = makeLabel(detailContent, 12, QFont::Normal, true);
  grantProblem_->setTextFormat(Qt::PlainText);
  detailColumn->addWidget(grantProblem_);
  detailColumn->addStretch(1);
  grant_ = new OnboardingButton(true, appearance, detailContent);
  // selected() is asked at click time, not captured here, so the request goes to the permission
  // chosen at that moment.
  QObject::connect(grant_, &QAbstractButton::clicked, this,
                   [this] { model_->grant(model_->selected()); });
  detailColumn->addWidget(grant_, 0, Qt::AlignLeft);
  checkAgain_ = new OnboardingButton(false, appearance, detailContent);
  checkAgain_->setText("Check again");
  QObject::connect(checkAgain_, &QAbstractButton::clicked, this,
                   [this] { model_->startPolling(); });
  detailColumn->addWidget(checkAgain_, 0, Qt::AlignLeft);
  hint_ = makeLabel(detailContent, Metrics::hintFontSize, QFont::Normal, true);
  hint_->setText(QString::fromUtf8(
      "Choose Ostrel in System Settings, then return here. Your existing grants are preserved."));
  detailColumn->addWidget(hint_);
  panelRow->addWidget(makeScrollArea(panel_, detailContent), 1);
  // The panel is the only item in the column with a stretch, so it takes the height left over when
  // the window grows.
  root->addWidget(panel_, 1);

  footer_ = makeLabel(this, Metrics::footerFontSize, QFont::Normal, true);
  root->addWidget(footer_);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(Metrics::buttonSpacing);
  openSettings_ = new OnboardingButton(false, appearance, this);
  openSettings_->setText("Open System Settings");
  QObject::connect(openSettings_, &QAbstractButton::clicked, this,
                   [this] { model_->openPrivacyRoot(); });
  continue_ = new OnboardingButton(true, appearance, this);
  QObject::connect(continue_, &QAbstractButton::clicked, this, [this] { model_->finish(); });
  buttons->addWidget(openSettings_);
  buttons->addStretch(1);
  buttons->addWidget(continue_);
  root->addLayout(buttons);

  // Return is the continue button's key, wherever the focus is.
  for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
    // Return and the keypad's Enter are separate keys to Qt, hence one shortcut for each.
    // WindowShortcut lets them fire whichever widget of the active window has the focus.
    auto* shortcut = new QShortcut(QKeySequence(key), this);
    shortcut->setContext(Qt::WindowShortcut);
    QObject::connect(shortcut, &QShortcut::activated, this, [this] {
      // click() goes through the button's clicked signal, so key and mouse reach finish() by the
      // same path.
      if (model_->continueEnabled()) continue_->click();
    });
  }
}

// Sets the view's palette, which child widgets inherit, so the brand, detail title and status take
// the foreground colour without being named. The labels listed below need a palette of their own
// for the secondary colour. Pixmaps inherit nothing, so a change of appearance must also be
// followed by render().
void PermissionsOnboardingView::applyTheme() {
  const QColor ground = ThemeQt::color(HelperOnboardingTheme::ground(), appearance_);
  const QColor foreground = ThemeQt::color(HelperOnboardingTheme::foreground(), appearance_);
  const QColor secondary = ThemeQt::color(HelperOnboardingTheme::secondary(), appearance_);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, ground);
  palette.setColor(QPalette::WindowText, foreground);
  palette.setColor(QPalette::Text, foreground);
  palette.setColor(QPalette::Base, ground);
  setPalette(palette);
  QPalette secondaryPalette = palette;
  secondaryPalette.setColor(QPalette::WindowText, secondary);
  for (QLabel* label : {setup_, progress_, subtitle_, detail_, grantProblem_, hint_, footer_}) {
    label->setPalette(secondaryPalette);
  }
  update();
}

// Copies the model's whole state into the widgets without asking what changed, so it can be called
// at any time after build(). The one thing it remembers between calls is shownGrantedCount_, for
// the fade.
void PermissionsOnboardingView::render() {
  const auto& model = *model_;
  progress_->setText(QString::fromStdString(model.progressLine()));
  // Without a snapshot no count is recorded, and the first recorded count does not fade. With
  // counts 2, 2, 3 the first 2 is only stored, the second is equal, and the 3 starts the fade if
  // the model's duration is above zero.
  if (model.hasSnapshot()) {
    const int count = model.grantedRequiredCount();
    if (shownGrantedCount_ && *shownGrantedCount_ != count &&
        model.progressAnimationDuration().count() > 0) {
      // Ends a fade still running, so the new one begins at opacity 0 with its own duration. The
      // text was replaced above, so it is the new line that fades in.
      progressAnimation_->stop();
      progressAnimation_->setDuration(static_cast<int>(model.progressAnimationDuration().count()));
      progressAnimation_->setStartValue(0.0);
      progressAnimation_->setEndValue(1.0);
      progressAnimation_->start();
    }
    shownGrantedCount_ = count;
  }

  for (PermissionRowButton* row : rows_) {
    const GatePermission permission = row->permission();
    row->setState(model.selected() == permission, std::string(model.rowMark(permission)),
                  model.rowAccessibleName(permission));
  }

  const GatePermission selected = model.selected();
  const qreal ratio = devicePixelRatioF();
  // Colour and pixel density are baked into the pixmap, so it is made anew on each render;
  // changeEvent() relies on this after a theme change.
  detailSymbol_->setPixmap(
      symbolPixmap(systemImage(selected), Metrics::detailSymbolSize,
                   ThemeQt::color(HelperOnboardingTheme::foreground(), appearance_), ratio));
  detailTitle_->setText(text(title(selected)));
  detail_->setText(text(detail(selected)));
  status_->setText(QString::fromStdString(model.statusText()));
  // An empty problem hides the label, which also gives up its place in the column.
  const std::string problem = model.grantProblem(selected);
  grantProblem_->setText(QString::fromStdString(problem));
  grantProblem_->setVisible(!problem.empty());

  grant_->setText(QString::fromStdString(model.grantLabel()));
  grant_->setVisible(model.grantButtonShown());
  grant_->setEnabled(model.grantButtonEnabled());
  // A new text can change the button's preferred width, so the layout is told to ask for it again.
  grant_->updateGeometry();
  checkAgain_->setVisible(model.checkAgainShown());

  footer_->setText(QString::fromStdString(model.footerLine()));
  continue_->setText(QString::fromStdString(model.continueLabel()));
  continue_->setEnabled(model.continueEnabled());
  continue_->updateGeometry();
}

void PermissionsOnboardingView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Polling may already run, as the model can also be reached through model().
  if (!model_->isPolling()) model_->startPolling();
}

void PermissionsOnboardingView::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // The counterpart of showEvent(): polling rests while the view is hidden and starts again when
  // it is next shown.
  model_->stopPolling();
}

// Follows the desktop when its palette or theme changes. applyTheme() calls setPalette(), which
// sends a PaletteChange back to this handler; that type is not tested for, so the view does not
// answer its own change.
void PermissionsOnboardingView::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::ThemeChange) {
    const auto appearance = ThemeQt::appearanceOf(*this);
    if (appearance != appearance_) {
      appearance_ = appearance;
      applyTheme();
      render();
    }
  }
}
