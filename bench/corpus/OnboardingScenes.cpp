// The real onboarding window of OstrelPermissionsHelper, light and dark, drawn from a known
// permission snapshot: its status command is a small script that prints that snapshot, so the
// window goes through its own poll and shows the texts it shows users.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGraphicsEffect>
#include <QScrollArea>
#include <QTemporaryDir>
#include <algorithm>

#include "DesktopOnboardingServices.h"
#include "OstrelPermissionsCore/ProbeSnapshot.h"
#include "PermissionsOnboardingView.h"
#include "Scene.h"
#include "ThemeQt.h"
#include "WindowKit.h"

namespace {

using OstrelPermissionsHelperSupport::ProbeSnapshot;

// Reading order inside the view: header and title, the permission list, the detail panel,
// then the footer and the buttons below the panel.
void markViewPanels(QWidget& view) {
  auto areas = view.findChildren<QScrollArea*>();
  if (areas.size() != 2) return;
  std::sort(areas.begin(), areas.end(),
            [](QScrollArea* a, QScrollArea* b) { return a->x() < b->x(); });
  markPanel(&view, Panel::main);
  markPanel(areas[0], static_cast<int>(Panel::main) + 1);
  markPanel(areas[1], static_cast<int>(Panel::main) + 2);
  const QWidget* panel = areas[0]->parentWidget();
  for (QWidget* child : view.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (child->geometry().top() >= panel->geometry().bottom()) markPanel(child, Panel::footer);
  }
}

std::unique_ptr<QWidget> onboarding(Rng& rng, bool dark, const ProbeSnapshot& snapshot) {
  Look look = chooseLook(rng, dark);
  static QTemporaryDir folder;
  const QString status = folder.filePath(QString("status-%1.sh").arg(rng.below(1'000'000)));
  QFile script(status);
  if (script.open(QIODevice::WriteOnly)) {
    script.write("#!/bin/sh\nprintf '%s\\n' '" + QByteArray::fromStdString(encode(snapshot)) +
                 "'\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  // The view takes its appearance from the application's palette.
  QApplication::setPalette(look.palette());
  ThemeQt::registerFont(OSTREL_BUNDLE_DIR);
  HelperLaunchConfig config;
  config.appBundlePath = OSTREL_BUNDLE_DIR;
  config.mainExecutablePath = status.toStdString();
  // One outside world for every scene's window, as the helper's delegate keeps one.
  static DesktopOnboardingServices services;
  auto* view = new PermissionsOnboardingView(config, services.services(), [] {});
  auto window =
      decoratedWindow(look, "Welcome to Ostrel", QSize(1040, 720 + look.uiPixels + 23), view);
  QElapsedTimer waited;
  waited.start();
  while (!view->model().hasSnapshot() && waited.elapsed() < 10'000) {
    QApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  QApplication::processEvents();
  // The progress line fades in through an opacity effect, which an off-screen render draws out
  // of place; it stands at full opacity by now, so draw it plainly.
  for (QWidget* child : view->findChildren<QWidget*>()) {
    if (QGraphicsEffect* effect = child->graphicsEffect()) effect->setEnabled(false);
  }
  markViewPanels(*view);
  return window;
}

ProbeSnapshot someGranted() {
  ProbeSnapshot snapshot;
  snapshot.microphone = true;
  snapshot.keyboardListen = true;
  snapshot.calendar = true;
  return snapshot;
}

ProbeSnapshot requiredGranted() {
  ProbeSnapshot snapshot;
  snapshot.screenRecording = true;
  snapshot.accessibility = true;
  snapshot.keyboardPost = true;
  snapshot.keyboardListen = true;
  snapshot.microphone = true;
  snapshot.calendar = true;
  return snapshot;
}

}  // namespace

void addOnboardingScenes(std::vector<Scene>& scenes) {
  scenes.push_back({"onboarding_light", {"ui", "dialog"}, {1, 2}, [](Rng& rng) {
                      return onboarding(rng, false, someGranted());
                    }});
  scenes.push_back({"onboarding_dark", {"ui", "dialog", "dark"}, {1, 2}, [](Rng& rng) {
                      return onboarding(rng, true, someGranted());
                    }});
  scenes.push_back({"onboarding_ready_light", {"ui", "dialog"}, {1}, [](Rng& rng) {
                      return onboarding(rng, false, requiredGranted());
                    }});
  scenes.push_back({"onboarding_ready_dark", {"ui", "dialog", "dark"}, {1}, [](Rng& rng) {
                      return onboarding(rng, true, requiredGranted());
                    }});
}
