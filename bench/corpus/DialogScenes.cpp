// Dialogs: a preferences dialog with tabs, a form and a button row, and a short confirmation.
// Their buttons come in the forms applications use: the style's own, outlined, and filled
// dark in a light window or light in a dark one.
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabBar>

#include "Scene.h"
#include "WindowKit.h"

namespace {

// Takes `texts` by value because it may remove the first one, and needs at least one entry for
// that. Half the time the first button stands alone at the left, before the stretch; otherwise all
// of them sit at the right.
QWidget* buttonRow(const Look& look, Rng& rng, QStringList texts, QWidget* parent) {
  auto* strip = new QWidget(parent);
  auto* layout = row(strip, 0, 10);
  if (rng.chance(50)) layout->addWidget(makeButton(texts.takeFirst(), look, ButtonForm::outlined));
  layout->addStretch(1);
  for (int i = 0; i < texts.size(); ++i) {
    const bool last = i + 1 == texts.size();
    // The last text is the main action and gets a filled or accent button; the others stay
    // plainer. Callers therefore put the confirming button at the end of the list.
    const ButtonForm form = last ? (rng.chance(60) ? ButtonForm::filled : ButtonForm::accent)
                                 : (rng.chance(50) ? ButtonForm::standard : ButtonForm::outlined);
    layout->addWidget(makeButton(texts[i], look, form, strip));
  }
  return strip;
}

// Builds the window from top to bottom: tabs, form, option group, a note and the buttons. The tab
// bar has no pages behind it, so the chosen tab doesn't affect the content.
std::unique_ptr<QWidget> preferencesDialog(Rng& rng, bool dark) {
  const Look look = chooseLook(rng, dark, 12, 15);
  const QString app = Words::product(rng);
  auto* content = new QWidget;
  markPanel(content, Panel::main);
  auto* layout = column(content, 18, 12);

  auto* tabs = new QTabBar(content);
  tabs->setFont(look.ui());
  tabs->setDrawBase(true);
  tabs->setExpanding(false);
  for (const QString& tab :
       Words::distinct(rng.between(3, 5), [&] { return Words::phrase(rng, 1); })) {
    tabs->addTab(tab);
  }
  // Must come after the tabs are added, since their count is the bound of the draw.
  tabs->setCurrentIndex(rng.below(tabs->count()));
  layout->addWidget(tabs);

  // The form and its fields have no parent yet; addLayout() below hands them to the widget that
  // the outer layout manages.
  auto* form = new QFormLayout;
  form->setHorizontalSpacing(14);
  form->setVerticalSpacing(10);
  form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
  auto* name = new QLineEdit(Words::fullName(rng));
  form->addRow(makeLabel("Display name", look.ui(), look.text()), name);
  auto* mail = new QLineEdit;
  // A placeholder leaves the field empty, so it shows the fainter text of an unfilled input. Its
  // address is made from a newly drawn name, not from the display name above.
  mail->setPlaceholderText(Words::email(rng, Words::fullName(rng)));
  form->addRow(makeLabel("Reply address", look.ui(), look.text()), mail);
  auto* folder = new QComboBox;
  for (int i = 0; i < 3; ++i) folder->addItem(Words::phrase(rng, 2));
  form->addRow(makeLabel(Words::capitalised(Words::noun(rng)) + " folder", look.ui(), look.text()),
               folder);
  auto* interval = new QSpinBox;
  // The range has to come before the value: a spin box clamps to its range, which ends at 99 by
  // default, so 120 would turn into 99.
  interval->setRange(1, 999);
  interval->setValue(rng.between(2, 120));
  interval->setSuffix(" min");
  form->addRow(makeLabel("Check every", look.ui(), look.text()), interval);
  layout->addLayout(form);

  auto* group =
      new QGroupBox(Words::capitalised(Words::adjective(rng)) + " " + Words::noun(rng) + "s");
  group->setFont(look.ui(0, QFont::DemiBold));
  auto* groupColumn = column(group, 12, 8);
  for (int i = 0, n = rng.between(2, 3); i < n; ++i) {
    auto* option = new QCheckBox(Words::sentence(rng, 5).chopped(1), group);
    // Children inherit the group's semi-bold font, so each option sets the regular one for itself.
    option->setFont(look.ui());
    option->setChecked(rng.chance(50));
    groupColumn->addWidget(option);
  }
  // Radio buttons with the same parent exclude one another. A widget of their own makes these
  // three one set, and the first starts checked.
  auto* radios = new QWidget(group);
  auto* radioRow = row(radios, 0, 16);
  for (int i = 0; i < 3; ++i) {
    auto* choice = new QRadioButton(Words::capitalised(Words::adjective(rng)), radios);
    choice->setFont(look.ui());
    choice->setChecked(i == 0);
    radioRow->addWidget(choice);
  }
  radioRow->addStretch(1);
  groupColumn->addWidget(radios);
  layout->addWidget(group);
  layout->addWidget(wrappedLabel(Words::sentence(rng, 14), look.ui(-1), look.dim()));
  // Takes up the spare height, which pushes the button row to the bottom edge.
  layout->addStretch(1);
  layout->addWidget(
      buttonRow(look, rng, {"Reset to defaults", "Cancel", "Apply", "Save"}, content));

  const QSize size(rng.between(620, 760), rng.between(540, 600));
  return decoratedWindow(look, "Preferences — " + app, size, content);
}

// The wording is mostly fixed; the file name, place, count and explanatory sentence vary. The
// buttons are written out rather than made by buttonRow(), so their order and right alignment stay
// the same in each window.
std::unique_ptr<QWidget> confirmationDialog(Rng& rng, bool dark) {
  const Look look = chooseLook(rng, dark, 13, 16);
  auto* content = new QWidget;
  markPanel(content, Panel::main);
  auto* layout = column(content, 22, 12);
  const QString file = Words::fileName(rng);
  layout->addWidget(
      wrappedLabel("Replace “" + file + "”?", look.ui(3, QFont::DemiBold), look.text()));
  layout->addWidget(wrappedLabel("A file with this name already exists in " +
                                     Words::phrase(rng, 2) + ". " + Words::sentence(rng, 10),
                                 look.ui(), look.dim()));
  // The count starts at 2, so the plural "files" fits.
  auto* keep = new QCheckBox("Apply to all " + QString::number(rng.between(2, 40)) + " files");
  keep->setFont(look.ui());
  layout->addWidget(keep);
  layout->addStretch(1);
  auto* buttons = new QWidget(content);
  auto* buttonLayout = row(buttons, 0, 10);
  buttonLayout->addStretch(1);
  buttonLayout->addWidget(makeButton("Keep both", look, ButtonForm::outlined));
  buttonLayout->addWidget(makeButton("Cancel", look, ButtonForm::standard));
  // The confirming button is either marked as dangerous or simply filled, with equal odds.
  buttonLayout->addWidget(
      makeButton("Replace", look, rng.chance(50) ? ButtonForm::danger : ButtonForm::filled));
  layout->addWidget(buttons);
  return decoratedWindow(look, "Copying files", QSize(rng.between(460, 540), rng.between(230, 270)),
                         content);
}

}  // namespace

// The two light preferences entries make the same call. They differ in name and scales, and their
// content can differ only through the Rng each one is given.
void addDialogScenes(std::vector<Scene>& scenes) {
  scenes.push_back({"dialog_prefs_light_a", {"ui", "dialog"}, {1, 2}, [](Rng& rng) {
                      return preferencesDialog(rng, false);
                    }});
  scenes.push_back({"dialog_prefs_light_b", {"ui", "dialog"}, {1}, [](Rng& rng) {
                      return preferencesDialog(rng, false);
                    }});
  scenes.push_back({"dialog_prefs_dark_a", {"ui", "dialog", "dark"}, {1, 2}, [](Rng& rng) {
                      return preferencesDialog(rng, true);
                    }});
  scenes.push_back({"dialog_confirm_light", {"ui", "dialog"}, {1, 2}, [](Rng& rng) {
                      return confirmationDialog(rng, false);
                    }});
  scenes.push_back({"dialog_confirm_dark", {"ui", "dialog", "dark"}, {1}, [](Rng& rng) {
                      return confirmationDialog(rng, true);
                    }});
}
