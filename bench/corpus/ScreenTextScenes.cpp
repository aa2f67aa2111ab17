// Windows where screen text most often comes apart: code with ` = `, `==`, `->`, `:=`, `//` and
// underscores, aligned assignments with long runs of spaces, `ls -la` listings, two columns of
// text side by side, a heading beside small text, and a form full of marks that are not letters
// (window buttons, field borders, radio rings, check boxes) beside one-letter words.
#include <QCheckBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QTextCursor>

#include "CodeView.h"
#include "Scene.h"
#include "WindowKit.h"

namespace {

// Two lower-case nouns joined by an underscore, in the shape of "order_total". Each call draws new
// nouns, so a caller that needs the same name twice has to keep the result.
QString snake(Rng& rng) {
  return Words::noun(rng).toLower() + "_" + Words::noun(rng).toLower();
}

// Gives a call with one name and one number as arguments, like "loadItem(order_total, 42)". The
// end of the statement is left to the caller, because only the C++ template puts a semicolon after
// it.
QString call(Rng& rng) {
  return Words::identifier(rng) + "(" + snake(rng) + ", " + QString::number(rng.between(1, 999)) +
         ")";
}

// A block of assignments aligned on their `=`, as formatters leave them.
QStringList alignedBlock(Rng& rng, const QString& indent, const QString& end) {
  // The names are collected before any line is built, since the padding depends on the longest of
  // them.
  QStringList names;
  for (int i = 0, n = rng.between(3, 5); i < n; ++i) {
    names << (rng.chance(50) ? snake(rng) : Words::identifier(rng));
  }
  int widest = 0;
  for (const QString& name : names) widest = std::max(widest, static_cast<int>(name.size()));
  QStringList lines;
  for (const QString& name : names) {
    // Every name is padded to the widest. With "id" and "order_total" the width is 11, so "id"
    // gets nine extra spaces and both equals signs land on the 13th character after the indent.
    // The value is a plain number or a name times two, so the right-hand ends stay ragged.
    const QString value =
        rng.chance(50) ? QString::number(rng.between(1, 9999)) : snake(rng) + " * 2";
    lines << indent + name.leftJustified(widest) + " = " + value + end;
  }
  return lines;
}

// Chooses the function template, the opening line of the file and the extension in the window
// title. A new value needs a case in both switches and a branch in the extension choice.
enum class Dialect { cpp, python, go };

// Returns one function in the given dialect with a blank line after it. Names are drawn anew at
// each use, so the text has the look of code but its variables do not refer to one another. The
// blank line matters to assignmentsFile, which relies on it to make progress.
QStringList functionBody(Rng& rng, Dialect dialect) {
  QStringList lines;
  const QString in = "    ";
  switch (dialect) {
    case Dialect::cpp:
      lines << "int " + Words::identifier(rng) + "(const " + Words::typeName(rng) + "* " +
                   snake(rng) + ") {";
      lines << in + "auto " + snake(rng) + " = " + call(rng) + ";";
      lines << in + "if (" + snake(rng) + "->" + snake(rng) + " == nullptr) {";
      // The comment is a sentence without its last character and in lower case, so it reads like a
      // trailing remark.
      lines << in + in + "return -" + QString::number(rng.between(1, 9)) + ";  // " +
                   Words::sentence(rng, 4).chopped(1).toLower();
      lines << in + "}";
      // Appending a list to a list adds its elements, so the aligned lines become separate lines
      // of the body.
      lines << alignedBlock(rng, in, ";");
      lines << in + snake(rng) + "->" + Words::identifier(rng) + " = " + snake(rng) + ";";
      lines << in + "return " + snake(rng) + " == " + QString::number(rng.between(0, 99)) + ";";
      lines << "}";
      break;
    case Dialect::python:
      lines << "def " + snake(rng) + "(" + snake(rng) + ", " + snake(rng) + "=None):";
      lines << in + snake(rng) + " = " + call(rng);
      lines << in + "if " + snake(rng) + " == " + QString::number(rng.between(0, 99)) + ":";
      lines << in + in + "return " + snake(rng) + "  # " +
                   Words::sentence(rng, 4).chopped(1).toLower();
      lines << alignedBlock(rng, in, "");
      lines << in + "return {\"" + snake(rng) + "\": " + snake(rng) + "}";
      break;
    case Dialect::go:
      lines << "func " + Words::identifier(rng) + "(" + snake(rng) + " *" + Words::typeName(rng) +
                   ") error {";
      lines << in + snake(rng) + " := " + call(rng);
      lines << in + "if err := " + Words::identifier(rng) + "(); err != nil {";
      lines << in + in + "return err  // " + Words::sentence(rng, 4).chopped(1).toLower();
      lines << in + "}";
      lines << in + "for i := 0; i < " + QString::number(rng.between(2, 64)) + "; i++ {";
      lines << in + in + snake(rng) + "[i] = i == " + QString::number(rng.between(1, 9));
      lines << in + "}";
      lines << in + "return nil";
      lines << "}";
      break;
  }
  lines << "";
  return lines;
}

// Returns exactly `count` lines by adding whole functions until there are enough and then trimming
// the end, which may cut the last function short.
QStringList assignmentsFile(Rng& rng, Dialect dialect, int count, int columns) {
  QStringList lines;
  switch (dialect) {
    case Dialect::cpp: lines << "// " + Words::sentence(rng, 6).chopped(1) << ""; break;
    case Dialect::python: lines << "# " + Words::sentence(rng, 6).chopped(1) << ""; break;
    case Dialect::go: lines << "package " + Words::noun(rng).toLower() << ""; break;
  }
  // Each pass adds at least the blank line that ends a function body, so the loop finishes even
  // when every other line is too wide.
  while (lines.size() < count) {
    for (const QString& line : functionBody(rng, dialect)) {
      // Lines wider than the view are left out whole, not cut, so no function line runs past the
      // right edge. A function may therefore lack some of its lines.
      if (line.size() <= columns) lines << line;
    }
  }
  while (lines.size() > count) lines.removeLast();
  return lines;
}

// Builds an editor window and fills it with just as much code as it shows. The view goes into the
// window first and gets its text last, because the amount of text depends on the view's size.
std::unique_ptr<QWidget> assignmentsEditor(Rng& rng, bool dark, Dialect dialect) {
  const Look look = chooseLook(rng, dark, 12, 15);
  auto* content = new QWidget;
  auto* layout = column(content, 0, 0);
  auto* code = new CodeView(look, true, content);
  // The palette is a copy, so the changed Base colour, which a text view paints behind its text,
  // affects this view alone.
  QPalette palette = look.palette();
  palette.setColor(QPalette::Base, look.base());
  code->setPalette(palette);
  new CodeHighlighter(code->document(), dark);
  markPanel(code, Panel::main);
  layout->addWidget(code, 1);
  const char* extension = dialect == Dialect::cpp      ? ".cpp"
                          : dialect == Dialect::python ? ".py"
                                                       : ".go";
  auto window = decoratedWindow(look, snake(rng) + extension,
                                QSize(rng.between(860, 1000), rng.between(560, 660)), content);
  // Asked only now, when the view sits in a window of known size. Before that, the line and column
  // counts would not describe the final view.
  code->setPlainText(
      assignmentsFile(rng, dialect, code->visibleLines(), code->visibleColumns()).join('\n'));
  return window;
}

// A folder has one fixed mode and draws nothing from the generator; a file takes one of four. The
// bound passed to `below` must match the length of the array.
QString permissions(Rng& rng, bool folder) {
  static const char* files[] = {"-rw-r--r--", "-rw-------", "-rwxr-xr-x", "-rw-rw-r--"};
  return folder ? "drwxr-xr-x" : files[rng.below(4)];
}

// Fills a terminal with `count` lines made of commands and their output, the last being an empty
// prompt. About six blocks in ten are folder listings and the others are searches for "==".
QStringList listingLines(Rng& rng, const QString& prompt, int count, int columns) {
  // The owner shown in listings is the part of the prompt before the "@": "user@host:~$ " gives
  // "user". The prompt must therefore begin with the user name.
  const QString user = prompt.section('@', 0, 0);
  QStringList lines;
  while (lines.size() < count) {
    QStringList block;
    if (rng.chance(60)) {
      block << prompt + "ls -la " + snake(rng);
      block << "total " + QString::number(rng.between(8, 200));
      for (int i = 0, n = rng.between(4, 9); i < n; ++i) {
        // The first two entries are "." and "..", which have to be folders. The test on `i` comes
        // first, so no chance is drawn for them.
        const bool folder = i < 2 || rng.chance(20);
        const QString name = i == 0   ? "."
                             : i == 1 ? ".."
                             : folder ? snake(rng)
                                      : Words::fileName(rng);
        // Right-aligned in two places, so 7 becomes " 7" and the columns after it stay in line. A
        // file always has one link.
        const QString links = QString("%1").arg(folder ? rng.between(2, 24) : 1, 2);
        // Five places hold both the fixed folder size, as " 4096", and the largest file size,
        // 99999. A larger bound would push the later columns out of line.
        const QString size = QString("%1").arg(folder ? 4096 : rng.between(12, 99999), 5);
        // Both parts are padded with a zero to two digits in base 10, so 7 and 5 give "07:05".
        const QString time = QString("%1:%2")
                                 .arg(rng.between(0, 23), 2, 10, QLatin1Char('0'))
                                 .arg(rng.between(0, 59), 2, 10, QLatin1Char('0'));
        // Only the first two space-separated parts of the date are kept, and the time takes the
        // place of the rest.
        block << permissions(rng, folder) + " " + links + " " + user + " " + user + " " + size +
                     " " + Words::date(rng).section(' ', 0, 1) + " " + time + " " + name;
      }
    } else {
      block << prompt + "grep -n \"==\" src/" + snake(rng) + ".c";
      for (int i = 0, n = rng.between(2, 5); i < n; ++i) {
        // Each `arg` call fills the lowest-numbered marker still left, so the calls must stay in
        // the order path, line number, left side, right side.
        block << QString("src/%1.c:%2:    if (%3 == %4) {")
                     .arg(snake(rng))
                     .arg(rng.between(10, 400))
                     .arg(snake(rng))
                     .arg(rng.chance(50) ? QString::number(rng.between(0, 9)) : "NULL");
      }
    }
    // As in assignmentsFile, a line that would not fit is dropped whole, so the rows shown match
    // the rows counted.
    for (const QString& line : block) {
      if (line.size() <= columns) lines << line;
    }
  }
  while (lines.size() > count - 1) lines.removeLast();
  // The list was cut to one line less than asked, which leaves room for this prompt. With a count
  // of 30, 29 lines remain and the prompt is the 30th.
  lines << prompt;
  return lines;
}

// Shows the listings in one plain colour, with no highlighter and no coloured prompt. As in
// assignmentsEditor, the window is made before the text so that the view can be asked how much it
// holds.
std::unique_ptr<QWidget> listingTerminal(Rng& rng, bool dark) {
  const Look look = chooseLook(rng, dark, 12, 15);
  auto* view = new CodeView(look, false);
  QPalette palette = look.palette();
  // The terminal has its own ground and text colours in place of the look's, in a dark and a light
  // pair.
  palette.setColor(QPalette::Base, dark ? QColor(0x12, 0x14, 0x18) : QColor(0xfd, 0xfd, 0xfa));
  palette.setColor(QPalette::Text, dark ? QColor(0xdc, 0xdf, 0xe4) : QColor(0x22, 0x22, 0x26));
  view->setPalette(palette);
  markPanel(view, Panel::main);
  const QString user = Words::givenName(rng).toLower();
  const QString host = Words::noun(rng).toLower();
  // The trailing "$ " lets a command be appended directly. The same user name goes into the title,
  // the prompt and, through the prompt, the listings.
  const QString prompt = user + "@" + host + ":~$ ";
  auto window = decoratedWindow(look, user + "@" + host + ": ~",
                                QSize(rng.between(820, 960), rng.between(520, 620)), view);
  view->setPlainText(
      listingLines(rng, prompt, view->visibleLines(), view->visibleColumns()).join('\n'));
  return window;
}

// Two columns of wrapped text whose rows stand side by side.
std::unique_ptr<QWidget> twoColumns(Rng& rng, bool dark) {
  // The heading spans the page, and the row below it takes all remaining height. Both columns have
  // the same font and start at the same height, which is what brings their lines level with each
  // other.
  const Look look = chooseLook(rng, dark, 13, 15);
  auto* content = new QWidget;
  markPanel(content, Panel::main);
  auto* layout = column(content, 24, 14);
  layout->addWidget(makeLabel(Words::capitalised(Words::phrase(rng, 3)),
                              look.ui(6, QFont::DemiBold), look.text()));
  auto* columns = new QWidget(content);
  auto* columnsLayout = row(columns, 0, rng.between(28, 44));
  for (int c = 0; c < 2; ++c) {
    auto* text = wrappedLabel(Words::paragraph(rng, rng.between(5, 7)), look.ui(), look.text());
    // A label centres its text vertically by default. Without the top alignment the shorter
    // paragraph would start lower than its neighbour and the rows would no longer match.
    text->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    // The columns get different panel numbers, 3 and 4, so they are marked as separate panels
    // although they touch the same rows.
    markPanel(text, 3 + c);
    // Equal stretch gives both columns an equal claim on the width, whatever the length of their
    // text.
    columnsLayout->addWidget(text, 1);
  }
  layout->addWidget(columns, 1);
  return decoratedWindow(look, Words::product(rng) + " Help",
                         QSize(rng.between(820, 920), rng.between(480, 540)), content);
}

// Cards with a large figure or heading and small text beside it on the same baseline.
std::unique_ptr<QWidget> headingsBesideSmallText(Rng& rng, bool dark) {
  // Each card pairs a heading with a small dim remark. Sizes and gaps are drawn per card, so one
  // window shows several different ratios between large and small text.
  const Look look = chooseLook(rng, dark, 12, 14);
  auto* content = new QWidget;
  markPanel(content, Panel::main);
  auto* layout = column(content, 24, 18);
  for (int i = 0, n = rng.between(4, 5); i < n; ++i) {
    auto* card = new QWidget(content);
    auto* cardLayout = row(card, 0, rng.between(10, 16));
    const QString heading =
        rng.chance(50) ? Words::capitalised(Words::noun(rng)) : Words::money(rng);
    // Both labels sit at the bottom of the row. Centred labels would place the small text halfway
    // up the large heading.
    cardLayout->addWidget(
        makeLabel(heading, look.ui(rng.between(10, 16), QFont::DemiBold), look.text()), 0,
        Qt::AlignBottom);
    cardLayout->addWidget(
        makeLabel(Words::sentence(rng, 5).chopped(1).toLower(), look.ui(-1), look.dim()), 0,
        Qt::AlignBottom);
    // Takes the spare width, so the remark stays close to its heading and does not drift to the
    // right.
    cardLayout->addStretch(1);
    layout->addWidget(card);
  }
  layout->addStretch(1);
  return decoratedWindow(look, Words::product(rng) + " overview",
                         QSize(rng.between(640, 760), rng.between(460, 520)), content);
}

// A form full of marks that are not letters beside one-letter words: window buttons, filled
// fields with borders, check boxes, radio rings, and a table of shortcuts whose keys are one
// letter or digit.
std::unique_ptr<QWidget> formWithMarks(Rng& rng, bool dark) {
  // Stacks the fields, the check boxes, the radio buttons, the shortcuts and the window's buttons
  // from top to bottom. Spare height goes between the shortcuts and the buttons.
  const Look look = chooseLook(rng, dark, 13, 15);
  auto* content = new QWidget;
  markPanel(content, Panel::main);
  auto* layout = column(content, 20, 12);
  // Has no parent yet. Adding it to the page's layout below hands over the form and makes its
  // labels and fields children of the page.
  auto* form = new QFormLayout;
  form->setHorizontalSpacing(14);
  form->setVerticalSpacing(10);
  auto* name = new QLineEdit(Words::fullName(rng));
  name->setFont(look.ui());
  form->addRow(makeLabel("Display name", look.ui(), look.text()), name);
  // The address is made from a newly drawn name, so it need not match the display name above.
  auto* mail = new QLineEdit(Words::email(rng, Words::fullName(rng)));
  mail->setFont(look.ui());
  form->addRow(makeLabel("Reply address", look.ui(), look.text()), mail);
  layout->addLayout(form);
  for (int i = 0; i < 2; ++i) {
    auto* option = new QCheckBox(Words::sentence(rng, 4).chopped(1), content);
    option->setFont(look.ui());
    // The first box is ticked and the second is empty, so both states appear in every sample.
    option->setChecked(i == 0);
    layout->addWidget(option);
  }
  auto* radios = new QWidget(content);
  auto* radioRow = row(radios, 0, 18);
  for (int i = 0; i < 3; ++i) {
    auto* choice = new QRadioButton(Words::capitalised(Words::adjective(rng)), radios);
    choice->setFont(look.ui());
    // The middle choice is selected. Radio buttons with the same parent exclude one another, so
    // the other two show empty rings.
    choice->setChecked(i == 1);
    radioRow->addWidget(choice);
  }
  radioRow->addStretch(1);
  layout->addWidget(radios);
  // Shortcuts: an action and its one-character key, a column apart.
  auto* keys = new QWidget(content);
  auto* keysLayout = new QFormLayout(keys);
  keysLayout->setHorizontalSpacing(60);
  keysLayout->setVerticalSpacing(6);
  // Fixed rather than drawn, so each form has a lower-case letter, a capital that resembles other
  // strokes, and a digit standing alone.
  const QStringList letters{"a", "I", "5"};
  for (const QString& key : letters) {
    keysLayout->addRow(makeLabel(Words::capitalised(Words::verb(rng).chopped(1)) + " " +
                                     Words::noun(rng).toLower(),
                                 look.ui(), look.text()),
                       makeLabel(key, look.ui(), look.text()));
  }
  layout->addWidget(keys);
  layout->addStretch(1);
  auto* buttons = new QWidget(content);
  auto* buttonLayout = row(buttons, 0, 10);
  // The stretch comes before the buttons and pushes them to the right edge.
  buttonLayout->addStretch(1);
  buttonLayout->addWidget(makeButton("Cancel", look, ButtonForm::outlined));
  buttonLayout->addWidget(makeButton("Apply", look, ButtonForm::outlined));
  layout->addWidget(buttons);
  return decoratedWindow(look, "Account — " + Words::product(rng),
                         QSize(rng.between(560, 640), rng.between(500, 560)), content);
}

}  // namespace

// The builders capture nothing, so what a scene shows depends only on the generator it is given
// and the constants here. Tags must agree with the flag passed on: a scene built with `true`
// carries "dark".
void addScreenTextScenes(std::vector<Scene>& scenes) {
  scenes.push_back({"code_assign_cpp_light", {"code", "mono"}, {1, 2}, [](Rng& rng) {
                      return assignmentsEditor(rng, false, Dialect::cpp);
                    }});
  scenes.push_back({"code_assign_python_dark", {"code", "mono", "dark"}, {1, 2}, [](Rng& rng) {
                      return assignmentsEditor(rng, true, Dialect::python);
                    }});
  // The Go editor is grabbed dark at ratio 1 and light at ratio 2, which covers both looks and
  // both ratios with two samples instead of four.
  scenes.push_back({"code_assign_go_dark", {"code", "mono", "dark"}, {1}, [](Rng& rng) {
                      return assignmentsEditor(rng, true, Dialect::go);
                    }});
  scenes.push_back({"code_assign_go_light", {"code", "mono"}, {2}, [](Rng& rng) {
                      return assignmentsEditor(rng, false, Dialect::go);
                    }});
  scenes.push_back(
      {"terminal_listing_dark", {"code", "mono", "terminal", "dark"}, {1, 2}, [](Rng& rng) {
         return listingTerminal(rng, true);
       }});
  scenes.push_back({"terminal_listing_light", {"code", "mono", "terminal"}, {1, 2}, [](Rng& rng) {
                      return listingTerminal(rng, false);
                    }});
  // The two-column page splits its looks in the same way: light at ratio 1, dark at ratio 2.
  scenes.push_back(
      {"columns_two_light", {"doc"}, {1}, [](Rng& rng) { return twoColumns(rng, false); }});
  scenes.push_back(
      {"columns_two_dark", {"doc", "dark"}, {2}, [](Rng& rng) { return twoColumns(rng, true); }});
  scenes.push_back({"headings_beside_light", {"ui"}, {1}, [](Rng& rng) {
                      return headingsBesideSmallText(rng, false);
                    }});
  scenes.push_back({"form_marks_light", {"ui", "dialog"}, {1}, [](Rng& rng) {
                      return formWithMarks(rng, false);
                    }});
  scenes.push_back({"form_marks_dark", {"ui", "dialog", "dark"}, {1}, [](Rng& rng) {
                      return formWithMarks(rng, true);
                    }});
}
