// Chat and mail: a conversation list with unread badges and the open conversation selected,
// message bubbles (the user's own on the accent colour) with names and times; a mail window
// with folders, a message list and the open message.
#include <QFrame>

#include "Scene.h"
#include "ViewKit.h"
#include "WindowKit.h"

namespace {

// Returns a line as wide as its parent allows, holding one box that a stretch pushes to the right
// for own messages and to the left for others. The name is used only when own is false.
QWidget* bubble(const Look& look, Rng& rng, bool own, const QString& name, QWidget* parent) {
  auto* line = new QWidget(parent);
  auto* layout = row(line, 0, 0);
  auto* box = new QFrame(line);
  const QColor ground =
      own ? look.accent : (look.dark ? QColor(0x3a, 0x3b, 0x40) : QColor(0xec, 0xed, 0xf0));
  // Chosen together with the ground: an accent ground needs textOn, as the look's normal text
  // colour is meant for the window's own grounds.
  const QColor text = own ? textOn(look.accent) : look.text();
  // name() yields the #rrggbb form that style sheets accept. The QFrame selector also matches
  // labels inside the box, since QLabel derives from QFrame.
  box->setStyleSheet(QString("QFrame { background: %1; border-radius: 12px; }").arg(ground.name()));
  auto* boxColumn = column(box, 10, 3);
  boxColumn->setContentsMargins(12, 8, 12, 8);
  if (!own) boxColumn->addWidget(makeLabel(name, look.ui(-1, QFont::DemiBold), text, box));
  auto* message = wrappedLabel(Words::sentence(rng, rng.between(3, 22)), look.ui(), text, box);
  // Overrides the box's QFrame rule, which would otherwise give this label a rounded ground of its
  // own.
  message->setStyleSheet("background: transparent;");
  // Caps the width so that a long sentence wraps into more lines instead of stretching the box
  // across the conversation.
  message->setMaximumWidth(420);
  boxColumn->addWidget(message);
  // Own bubbles keep the full text colour for the time, because the dim colour is chosen without
  // regard to the accent. At the smallest interface size of 12 the font is 9 pixels, still over
  // the floor of 8.
  auto* time = makeLabel(Words::time(rng), look.ui(-3), own ? text : look.dim(), box);
  time->setStyleSheet("background: transparent;");
  boxColumn->addWidget(time, 0, Qt::AlignRight);
  // The stretch goes in before the box for own messages and after it for others; its place in the
  // row is what aligns the bubble.
  if (own) layout->addStretch(1);
  layout->addWidget(box, 0);
  if (!own) layout->addStretch(1);
  return line;
}

std::unique_ptr<QWidget> chat(Rng& rng, bool dark) {
  const Look look = chooseLook(rng, dark, 12, 15);
  auto* content = new QWidget;
  auto* layout = row(content, 0, 0);

  auto* side = filledArea(dark ? look.window().darker(115) : look.window(), content);
  markPanel(side, Panel::sidebar);
  side->setFixedWidth(rng.between(240, 280));
  auto* sideColumn = column(side, 0, 0);
  QStringList people = Words::distinct(rng.between(8, 11), [&] { return Words::fullName(rng); });
  // The index is 0 to 3 and at least eight names are asked for, so people[open] exists as long as
  // Words::distinct returns four or more. The same index selects the sidebar entry and names the
  // header, the bubbles and the message field.
  const int open = rng.below(4);
  for (int i = 0; i < people.size(); ++i) {
    // Entries that are not open read their ground back from the sidebar, so they blend into it and
    // follow any change to its colour.
    auto* entry =
        filledArea(i == open ? look.accent : side->palette().color(QPalette::Window), side);
    const QColor text = i == open ? textOn(look.accent) : look.text();
    auto* entryRow = row(entry, 0, 6);
    entryRow->setContentsMargins(14, 8, 14, 8);
    auto* words = new QWidget(entry);
    auto* wordsColumn = column(words, 0, 2);
    wordsColumn->addWidget(makeLabel(people[i], look.ui(0, QFont::DemiBold), text, words));
    wordsColumn->addWidget(elidedLabel(Words::sentence(rng, rng.between(4, 9)), look.ui(-2),
                                       i == open ? text : look.dim(), words));
    entryRow->addWidget(words, 1);
    // The open conversation gets no badge, whose accent ground would vanish against the accent
    // row. The test on i comes first, so no random number is drawn for that row.
    if (i != open && rng.chance(40)) {
      entryRow->addWidget(makeBadge(QString::number(rng.between(1, 30)), look.ui(-2, QFont::Bold),
                                    look.accent, textOn(look.accent), entry));
    }
    sideColumn->addWidget(entry);
  }
  sideColumn->addStretch(1);
  layout->addWidget(side);
  layout->addWidget(separator(look, Qt::Vertical, content));

  auto* main = new QWidget(content);
  markPanel(main, Panel::main);
  auto* mainColumn = column(main, 0, 0);
  auto* header = new QWidget(main);
  auto* headerColumn = column(header, 12, 2);
  headerColumn->addWidget(
      makeLabel(people[open], look.ui(2, QFont::DemiBold), look.text(), header));
  headerColumn->addWidget(makeLabel("Active " + QString::number(rng.between(2, 50)) + " min ago",
                                    look.ui(-2), look.dim(), header));
  mainColumn->addWidget(header);
  mainColumn->addWidget(separator(look, Qt::Horizontal, main));
  auto* messages = new QWidget(main);
  auto* messagesColumn = column(messages, 16, 10);
  messagesColumn->addWidget(makeLabel(Words::date(rng), look.ui(-2), look.dim(), messages), 0,
                            Qt::AlignHCenter);
  // n is drawn once, in the initialiser; a draw in the condition would change the limit on each
  // pass.
  for (int i = 0, n = rng.between(4, 5); i < n; ++i) {
    messagesColumn->addWidget(
        bubble(look, rng, rng.chance(45), people[open].section(' ', 0, 0), messages));
  }
  messagesColumn->addStretch(1);
  mainColumn->addWidget(messages, 1);
  auto* compose = new QWidget(main);
  auto* composeRow = row(compose, 12, 8);
  // A label styled to look like an empty input field, with the dim colour standing for placeholder
  // text.
  auto* field =
      makeLabel("Message " + people[open].section(' ', 0, 0), look.ui(), look.dim(), compose);
  field->setStyleSheet(QString("QLabel { background: %1; border: 1px solid %2; border-radius: "
                               "14px; padding: 6px 12px; }")
                           .arg(look.base().name(), look.line().name()));
  composeRow->addWidget(field, 1);
  composeRow->addWidget(makeButton("Send", look, ButtonForm::accent, compose));
  mainColumn->addWidget(compose);
  layout->addWidget(main, 1);
  return decoratedWindow(look, Words::product(rng) + " Chat",
                         QSize(rng.between(980, 1120), rng.between(700, 780)), content);
}

// Builds three columns: folders, message list and reader. The list loop also picks out the sender
// and subject that the reader shows, so the list has to be built first.
std::unique_ptr<QWidget> mail(Rng& rng, bool dark) {
  const Look look = chooseLook(rng, dark, 12, 14);
  auto* content = new QWidget;
  auto* layout = row(content, 0, 0);
  QStringList folders{"Inbox", "Starred", "Sent", "Drafts", "Archive", "Spam"};
  folders += Words::distinct(3, [&] { return Words::phrase(rng, 1); });
  // Row 0 is Inbox, which matches the window title set at the end.
  auto* folderList = makeList(look, folders, 0, look.uiPixels + 14,
                              dark ? look.window().darker(115) : look.window());
  folderList->setFixedWidth(180);
  markPanel(folderList, Panel::sidebar);
  layout->addWidget(folderList);
  layout->addWidget(separator(look, Qt::Vertical, content));

  auto* list = new QWidget(content);
  markPanel(list, Panel::main);
  list->setFixedWidth(rng.between(330, 380));
  auto* listColumn = column(list, 0, 0);
  // Limits the open message to the first three of nine, near the top of the list. The loop is sure
  // to reach it, so openSender and openSubject are set before the reader uses them.
  const int open = rng.below(3);
  QString openSender, openSubject;
  for (int i = 0; i < 9; ++i) {
    const QString sender = Words::fullName(rng);
    const QString subject = Words::phrase(rng, rng.between(2, 4));
    if (i == open) {
      openSender = sender;
      openSubject = subject;
    }
    auto* entry = filledArea(i == open ? look.accent : look.base(), list);
    const QColor text = i == open ? textOn(look.accent) : look.text();
    // On the accent row the secondary text takes the same colour as the main text, as the look's
    // dim colour is not matched to the accent.
    const QColor dim = i == open ? textOn(look.accent) : look.dim();
    auto* grid = column(entry, 0, 1);
    grid->setContentsMargins(12, 7, 12, 7);
    auto* top = new QWidget(entry);
    auto* topRow = row(top, 0, 6);
    topRow->addWidget(makeLabel(sender, look.ui(0, QFont::DemiBold), text, top));
    topRow->addStretch(1);
    topRow->addWidget(makeLabel(Words::time(rng), look.ui(-2), dim, top));
    grid->addWidget(top);
    grid->addWidget(elidedLabel(subject, look.ui(-1), text, entry));
    grid->addWidget(elidedLabel(Words::sentence(rng, rng.between(5, 12)), look.ui(-2), dim, entry));
    listColumn->addWidget(entry);
    listColumn->addWidget(separator(look, Qt::Horizontal, list));
  }
  // Takes up the spare height, so the entries stay packed at the top instead of spreading out.
  listColumn->addStretch(1);
  layout->addWidget(list);
  layout->addWidget(separator(look, Qt::Vertical, content));

  auto* reader = filledArea(look.base(), content);
  markPanel(reader, Panel::detail);
  auto* readerColumn = column(reader, 24, 8);
  readerColumn->addWidget(
      wrappedLabel(openSubject, look.ui(5, QFont::DemiBold), look.text(), reader));
  // The address is made from openSender, the same name that the selected list entry shows.
  readerColumn->addWidget(makeLabel(openSender + " <" + Words::email(rng, openSender) + ">",
                                    look.ui(-1), look.dim(), reader));
  readerColumn->addWidget(makeLabel("To: " + Words::fullName(rng) + ", " + Words::fullName(rng),
                                    look.ui(-1), look.dim(), reader));
  readerColumn->addSpacing(8);
  readerColumn->addWidget(
      makeLabel("Hello " + Words::givenName(rng) + ",", look.ui(), look.text(), reader));
  for (int i = 0; i < 3; ++i)
    readerColumn->addWidget(wrappedLabel(Words::paragraph(rng, 2), look.ui(), look.text(), reader));
  readerColumn->addWidget(makeLabel("Best,", look.ui(), look.text(), reader));
  // The signature is the first word of the sender's name, so heading, sender line and closing
  // agree.
  readerColumn->addWidget(makeLabel(openSender.section(' ', 0, 0), look.ui(), look.text(), reader));
  readerColumn->addStretch(1);
  layout->addWidget(reader, 1);
  auto window = decoratedWindow(look, "Inbox — " + Words::email(rng, Words::fullName(rng)),
                                QSize(rng.between(1180, 1280), rng.between(720, 800)), content);
  // Needs the window in place first, since the folder list gets its height from the window's
  // layout.
  keepWholeRows(folderList);
  return window;
}

}  // namespace

// Each entry pairs a name and tags with a lambda that fixes the dark flag. The tag "dark" and the
// flag are written separately, so a new dark scene needs both.
void addMessagingScenes(std::vector<Scene>& scenes) {
  scenes.push_back(
      {"chat_light", {"ui", "chat"}, {1, 2}, [](Rng& rng) { return chat(rng, false); }});
  scenes.push_back(
      {"chat_dark", {"ui", "chat", "dark"}, {1}, [](Rng& rng) { return chat(rng, true); }});
  scenes.push_back(
      {"mail_light", {"ui", "doc"}, {1, 2}, [](Rng& rng) { return mail(rng, false); }});
  scenes.push_back(
      {"mail_dark", {"ui", "doc", "dark"}, {1}, [](Rng& rng) { return mail(rng, true); }});
}
