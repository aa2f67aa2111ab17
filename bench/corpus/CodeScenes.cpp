// Code in an editor: a project tree with the open file selected, file tabs, the source with
// syntax colours and line numbers, and a status bar.
#include <QTabBar>

#include "CodeText.h"
#include "CodeView.h"
#include "Scene.h"
#include "ViewKit.h"
#include "WindowKit.h"

namespace {

// Builds the whole window first and fills in the source last, because the amount of code is fitted
// to the view's final size. The language sets the file extension, the generated source and the
// name in the status bar.
std::unique_ptr<QWidget> editor(Rng& rng, bool dark, CodeText::Language language) {
  const Look look = chooseLook(rng, dark, 12, 14);
  // Rust is the fallback here and in the status bar: a further language would be labelled as Rust
  // until both chains are extended.
  const char* extension = language == CodeText::Language::cpp      ? ".cpp"
                          : language == CodeText::Language::python ? ".py"
                                                                   : ".rs";
  auto* content = new QWidget;
  auto* outer = column(content, 0, 0);
  auto* middle = new QWidget(content);
  auto* layout = row(middle, 0, 0);

  // The lambda yields the finished name, lower case and extension included, so names differing
  // only in case count as duplicates.
  QStringList files = Words::distinct(rng.between(14, 20),
                                      [&] { return Words::identifier(rng).toLower() + extension; });
  // One index for the selected tree row, the first tab and the window title, so all three name the
  // same file. It stays small enough for the shortest list of 14.
  const int open = rng.between(1, 6);
  auto* tree = makeList(look, files, open, look.uiPixels + 10,
                        dark ? look.window().darker(110) : look.window());
  tree->setFixedWidth(rng.between(200, 240));
  markPanel(tree, Panel::sidebar);
  layout->addWidget(tree);

  auto* main = new QWidget(middle);
  markPanel(main, Panel::main);
  auto* mainColumn = column(main, 0, 0);
  auto* tabs = new QTabBar(main);
  tabs->setFont(look.ui());
  tabs->setDocumentMode(true);
  tabs->setExpanding(false);
  tabs->addTab(files[open]);
  // Two more tabs, 3 and 5 places after the open file: index 4 gives 7 and 9. The remainder keeps
  // the index inside the list, and neither offset leads back to the open file in lists of this
  // length.
  for (int i = 0; i < 2; ++i) tabs->addTab(files[(open + 3 + i * 2) % files.size()]);
  mainColumn->addWidget(tabs);
  auto* code = new CodeView(look, true, main);
  // Only the Base role is replaced, the colour that text views paint behind their text.
  QPalette palette = look.palette();
  palette.setColor(QPalette::Base, look.base());
  code->setPalette(palette);
  new CodeHighlighter(code->document(), dark);
  mainColumn->addWidget(code, 1);
  layout->addWidget(main, 1);
  outer->addWidget(middle, 1);

  // In a dark look the strip is a darker shade of the window with dim text; in a light look it is
  // filled with the accent, and the text colour is derived from that.
  auto* status =
      makeStrip({"main", QString("Ln %1, Col %2").arg(rng.between(1, 80)).arg(rng.between(1, 60)),
                 "Spaces: 4",
                 language == CodeText::Language::cpp      ? "C++"
                 : language == CodeText::Language::python ? "Python"
                                                          : "Rust"},
                look.ui(-1), dark ? look.window().darker(120) : look.accent,
                dark ? look.dim() : textOn(look.accent), look.uiPixels + 12, content);
  markPanel(status, Panel::footer);
  outer->addWidget(status);

  auto window =
      decoratedWindow(look, files[open] + " — " + Words::noun(rng) + "-" + Words::noun(rng),
                      QSize(rng.between(1000, 1200), rng.between(680, 800)), content);
  // Must follow decoratedWindow, which gives the window its size: the visible lines and columns
  // asked for here decide how much source is generated and how wide it is.
  code->setPlainText(
      CodeText::sourceFile(rng, language, code->visibleLines(), code->visibleColumns()).join('\n'));
  // Also left until the window has been built, as the number of rows that fit depends on the
  // tree's height.
  keepWholeRows(tree);
  return window;
}

}  // namespace

// The dark flag and the language passed to editor must match the name and the "dark" tag beside
// them; nothing checks this.
void addCodeScenes(std::vector<Scene>& scenes) {
  scenes.push_back({"code_cpp_dark", {"code", "mono", "dark"}, {1, 2}, [](Rng& rng) {
                      return editor(rng, true, CodeText::Language::cpp);
                    }});
  scenes.push_back({"code_python_light", {"code", "mono"}, {1, 2}, [](Rng& rng) {
                      return editor(rng, false, CodeText::Language::python);
                    }});
  scenes.push_back({"code_rust_light", {"code", "mono"}, {1}, [](Rng& rng) {
                      return editor(rng, false, CodeText::Language::rust);
                    }});
  scenes.push_back({"code_python_dark", {"code", "mono", "dark"}, {1}, [](Rng& rng) {
                      return editor(rng, true, CodeText::Language::python);
                    }});
}
