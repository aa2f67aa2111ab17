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

#include "DesktopSettingsOpener.h"
#include "HeadingLabel.h"
#include "MainAppPermissionBridge.h"
#include "MainThreadDelivery.h"
#include "OnboardingButton.h"
#include "PermissionRowButton.h"
#include "QtScheduler.h"
#include "SymbolIcon.h"
#include "ThemeQt.h"

namespace {

using HelperOnboardingTheme::Appearance;

QString text(std::string_view value) {
  return QString::fromUtf8(value.data(), static_cast<int>(value.size()));
}

// The main panel: `raised` ground, rounded corners and a hairline border inside the edge.
class PanelFrame : public QWidget {
 public:
  PanelFrame(std::function<Appearance()> appearance, QWidget* parent)
      : QWidget(parent), appearance_(std::move(appearance)) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto appearance = appearance_();
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 8, 8);
    painter.fillPath(shape, ThemeQt::color(HelperOnboardingTheme::raised(), appearance));
    painter.setPen(QPen(ThemeQt::color(HelperOnboardingTheme::hairline(), appearance), 1));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7.5, 7.5);
  }

 private:
  std::function<Appearance()> appearance_;
};

// A one-point vertical line in `hairline`.
class Hairline : public QWidget {
 public:
  Hairline(std::function<Appearance()> appearance, QWidget* parent)
      : QWidget(parent), appearance_(std::move(appearance)) {
    setFixedWidth(1);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), ThemeQt::color(HelperOnboardingTheme::hairline(), appearance_()));
  }

 private:
  std::function<Appearance()> appearance_;
};

QLabel* makeLabel(QWidget* parent, double size, QFont::Weight weight, bool wrap = false) {
  auto* label = new QLabel(parent);
  label->setFont(ThemeQt::font(size, weight));
  label->setWordWrap(wrap);
  label->setTextFormat(Qt::PlainText);
  return label;
}

QScrollArea* makeScrollArea(QWidget* parent, QWidget* content) {
  auto* area = new QScrollArea(parent);
  area->setFrameShape(QFrame::NoFrame);
  area->setWidgetResizable(true);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->setWidget(content);
  area->viewport()->setAutoFillBackground(false);
  content->setAutoFillBackground(false);
  return area;
}

}  // namespace

PermissionsOnboardingView::PermissionsOnboardingView(HelperLaunchConfig config,
                                                     std::function<void()> onFinished,
                                                     QWidget* parent)
    : QWidget(parent) {
  delivery_ = MainThreadDelivery::create(this);
  bridge_ = std::make_unique<MainAppPermissionBridge::ProcessBridge>(delivery_->deliverer());
  scheduler_ = std::make_unique<QtScheduler>(this);
  settings_ = std::make_unique<DesktopSettingsOpener>();
  model_ = std::make_unique<PermissionsOnboardingViewModel>(
      std::move(config), std::move(onFinished), *bridge_, *scheduler_, *settings_);
  model_->setReduceMotion(ThemeQt::desktopPrefersReducedMotion());
  appearance_ = ThemeQt::appearanceOf(*this);
  build();
  applyTheme();
  model_->setOnChanged([this] { render(); });
  render();
}

PermissionsOnboardingView::~PermissionsOnboardingView() {
  delivery_->close();
  model_.reset();
}

void PermissionsOnboardingView::build() {
  const auto appearance = [this] { return appearance_; };
  setMinimumSize(820, 640);
  setAutoFillBackground(true);

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(32, 32, 32, 32);
  root->setSpacing(16);

  // Header row.
  auto* header = new QWidget(this);
  header->setFixedHeight(44);
  auto* headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(0, 0, 0, 0);
  headerRow->setSpacing(8);
  brand_ = makeLabel(header, 13, QFont::DemiBold);
  brand_->setText("Ostrel");
  setup_ = makeLabel(header, 13, QFont::Normal);
  setup_->setText("Setup");
  progress_ = makeLabel(header, 12, QFont::Normal);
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
  title_->setFont(ThemeQt::font(32, QFont::Medium));
  title_->setWordWrap(true);
  title_->setTextFormat(Qt::PlainText);
  title_->setText(QString::fromUtf8("Give Ostrel the access it needs."));
  root->addWidget(title_);
  subtitle_ = makeLabel(this, 16, QFont::Normal, true);
  subtitle_->setText(
      QString::fromUtf8("Choose a permission to see what it unlocks. Your progress updates here."));
  root->addWidget(subtitle_);

  // Main panel: the permission list, a hairline, the detail of the chosen permission.
  panel_ = new PanelFrame(appearance, this);
  auto* panelRow = new QHBoxLayout(panel_);
  panelRow->setContentsMargins(1, 1, 1, 1);
  panelRow->setSpacing(0);

  auto* list = new QWidget;
  auto* listColumn = new QVBoxLayout(list);
  listColumn->setContentsMargins(12, 12, 12, 12);
  listColumn->setSpacing(2);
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
  listArea->setFixedWidth(268);
  panelRow->addWidget(listArea);

  divider_ = new Hairline(appearance, panel_);
  panelRow->addWidget(divider_);

  auto* detailContent = new QWidget;
  auto* detailColumn = new QVBoxLayout(detailContent);
  detailColumn->setContentsMargins(28, 28, 28, 28);
  detailColumn->setSpacing(14);
  auto* detailHeader = new QHBoxLayout;
  detailHeader->setSpacing(12);
  detailSymbol_ = new QLabel(detailContent);
  detailSymbol_->setFixedSize(28, 28);
  detailSymbol_->setAccessibleName(QString());
  detailTitle_ = makeLabel(detailContent, 24, QFont::Medium);
  detailHeader->addWidget(detailSymbol_, 0, Qt::AlignVCenter);
  detailHeader->addWidget(detailTitle_, 0, Qt::AlignVCenter);
  detailHeader->addStretch(1);
  detailColumn->addLayout(detailHeader);
  detail_ = makeLabel(detailContent, 16, QFont::Normal, true);
  detailColumn->addWidget(detail_);
  status_ = makeLabel(detailContent, 13, QFont::Medium, true);
  detailColumn->addWidget(status_);
  // Under the status: why the last grant did not take.
  grantProblem_ = makeLabel(detailContent, 12, QFont::Normal, true);
  grantProblem_->setTextFormat(Qt::PlainText);
  detailColumn->addWidget(grantProblem_);
  detailColumn->addStretch(1);
  grant_ = new OnboardingButton(true, appearance, detailContent);
  QObject::connect(grant_, &QAbstractButton::clicked, this,
                   [this] { model_->grant(model_->selected()); });
  detailColumn->addWidget(grant_, 0, Qt::AlignLeft);
  checkAgain_ = new OnboardingButton(false, appearance, detailContent);
  checkAgain_->setText("Check again");
  QObject::connect(checkAgain_, &QAbstractButton::clicked, this,
                   [this] { model_->startPolling(); });
  detailColumn->addWidget(checkAgain_, 0, Qt::AlignLeft);
  hint_ = makeLabel(detailContent, 12, QFont::Normal, true);
  hint_->setText(QString::fromUtf8(
      "Choose Ostrel in System Settings, then return here. Your existing grants are preserved."));
  detailColumn->addWidget(hint_);
  panelRow->addWidget(makeScrollArea(panel_, detailContent), 1);
  root->addWidget(panel_, 1);

  footer_ = makeLabel(this, 12, QFont::Normal, true);
  root->addWidget(footer_);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(12);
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
    auto* shortcut = new QShortcut(QKeySequence(key), this);
    shortcut->setContext(Qt::WindowShortcut);
    QObject::connect(shortcut, &QShortcut::activated, this, [this] {
      if (model_->continueEnabled()) continue_->click();
    });
  }
}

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

void PermissionsOnboardingView::render() {
  const auto& model = *model_;
  progress_->setText(QString::fromStdString(model.progressLine()));
  if (model.hasSnapshot()) {
    const int count = model.grantedRequiredCount();
    if (shownGrantedCount_ && *shownGrantedCount_ != count &&
        model.progressAnimationDuration().count() > 0) {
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
  detailSymbol_->setPixmap(
      symbolPixmap(systemImage(selected), 24,
                   ThemeQt::color(HelperOnboardingTheme::foreground(), appearance_), ratio));
  detailTitle_->setText(text(title(selected)));
  detail_->setText(text(detail(selected)));
  status_->setText(QString::fromStdString(model.statusText()));
  const std::string problem = model.grantProblem(selected);
  grantProblem_->setText(QString::fromStdString(problem));
  grantProblem_->setVisible(!problem.empty());

  grant_->setText(QString::fromStdString(model.grantLabel()));
  grant_->setVisible(model.grantButtonShown());
  grant_->setEnabled(model.grantButtonEnabled());
  grant_->updateGeometry();
  checkAgain_->setVisible(model.checkAgainShown());

  footer_->setText(QString::fromStdString(model.footerLine()));
  continue_->setText(QString::fromStdString(model.continueLabel()));
  continue_->setEnabled(model.continueEnabled());
  continue_->updateGeometry();
}

void PermissionsOnboardingView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!model_->isPolling()) model_->startPolling();
}

void PermissionsOnboardingView::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  model_->stopPolling();
}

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
