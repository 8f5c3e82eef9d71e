// The text box holds only what the settings file can store, whichever way
// the text gets in, and keeps the cursor and the undo steps where Qt keeps
// them.
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QMenu>
#include <QMimeData>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <stdexcept>

#include "platform/config/xmlconfig.h"
#include "platform/textbox.h"

// Failure messages show the code units that are not plain ASCII.
inline void PrintTo(const QString &text, std::ostream *out) {
  *out << '"';
  for (QChar c : text) {
    // Only printable ASCII, 0x20 to 0x7E, is printed as itself; tab, line feed and DEL are escaped
    // like any other control.
    if (c.unicode() >= 0x20 && c.unicode() < 0x7F)
      *out << char(c.unicode());
    else
      *out << "\\u" << QString::number(c.unicode(), 16).rightJustified(4, u'0').toStdString();
  }
  *out << '"';
}

// Lets gtest show a list of texts element by element, each through the QString printer above.
inline void PrintTo(const QStringList &list, std::ostream *out) {
  *out << '{';
  for (qsizetype i = 0; i < list.size(); ++i) {
    if (i) *out << ", ";
    PrintTo(list[i], out);
  }
  *out << '}';
}

namespace {

// Builds the text one code unit at a time, so a case can place NUL, U+FFFF or a lone surrogate
// exactly where it wants, with no decoding in between.
QString Units(std::initializer_list<char16_t> units) {
  QString text;
  for (char16_t u : units) text += QChar(u);
  return text;
}

// U+FFFD, the replacement character that stands in the box for each code unit that cannot be
// stored.
constexpr char16_t F = 0xFFFD;

// A text put into the box and the text the box must then hold.
struct TCase {
  const char *name;
  QString in;
  QString shown;
};

// Every case replaces unit for unit, so shown always has the length of in; the cursor checks below
// rely on that. Controls below 0x20 other than tab, line feed and carriage return, U+FFFE, U+FFFF
// and any unpaired surrogate are replaced. Pairs, DEL, C1 controls, U+FFFD and U+FFFC stay.
const TCase kCases[] = {
    {"a control inside", QStringLiteral("4.5000\u0001AUD"), QStringLiteral("4.5000\uFFFDAUD")},
    {"NUL", Units({'a', 0, 'b'}), Units({'a', F, 'b'})},
    {"unit separator", Units({'a', 0x1F}), Units({'a', F})},
    {"U+FFFE and U+FFFF", Units({0xFFFE, 'x', 0xFFFF}), Units({F, 'x', F})},
    {"a high surrogate before a letter", Units({'a', 0xD83D, 'b'}), Units({'a', F, 'b'})},
    {"a high surrogate at the end", Units({'a', 0xD83D}), Units({'a', F})},
    {"a low surrogate alone", Units({'a', 0xDE00, 'b'}), Units({'a', F, 'b'})},
    {"a low surrogate at the start", Units({0xDE00, 'b'}), Units({F, 'b'})},
    {"a low then a high surrogate are no pair", Units({0xDE00, 0xD83D}), Units({F, F})},
    {"two high surrogates before a low one: the first is alone",
     Units({0xD83D, 0xD83D, 0xDE00}), Units({F, 0xD83D, 0xDE00})},
    {"a pair stays", QStringLiteral("a\U0001F600b"), QStringLiteral("a\U0001F600b")},
    {"tab, line feed and carriage return stay", QStringLiteral("a\tb\nc\rd"),
     QStringLiteral("a\tb\nc\rd")},
    {"DEL, C1 controls and U+FFFD stay", QStringLiteral("\u007F\u0085\u009F\uFFFD\uFFFC"),
     QStringLiteral("\u007F\u0085\u009F\uFFFD\uFFFC")},
    {"several in a row", Units({'a', 1, 2, 0x1B, 0xFFFF, 0xDC00, 'b'}),
     Units({'a', F, F, F, F, F, 'b'})},
    {"at the start and the end", Units({8, 'm', 'i', 'd', 0x0B}), Units({F, 'm', 'i', 'd', F})},
};

// Writes the text to a settings file and reads it back, as the window does.
QString StoredAndReadBack(const QString &text) {
  // The folder and the file in it are removed when dir goes out of scope. A failure throws, which
  // EXPECT_NO_THROW in the caller reports.
  QTemporaryDir dir;
  if (!dir.isValid()) throw std::runtime_error("no temporary folder");
  const QString file = dir.filePath(QStringLiteral("tavolen.cfg"));
  {
    // The writing config lives in its own block, so it is flushed and destroyed before a second
    // config reads the file.
    TXMLConfig config;
    config.SetRootName(QStringLiteral("config"));
    config.SetFilename(file);
    config.SetValue(u"currency/result", text);
    config.Flush();
  }
  // A fresh config reads what is on disk, not what the writer held; the default text equals no
  // expected value, so a value that did not come back fails the comparison.
  TXMLConfig config;
  config.SetRootName(QStringLiteral("config"));
  config.SetFilename(file);
  return config.GetValue(u"currency/result", QStringLiteral("(missing)"));
}

// Sends a mouse context-menu event at (4, 4) and waits up to five seconds for a QMenu to become
// the active popup. Returns nullptr if none opens, which the caller asserts against.
QMenu *OpenContextMenu(TTextBox &box) {
  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(4, 4), box.mapToGlobal(QPoint(4, 4)));
  QApplication::sendEvent(&box, &event);
  QMenu *menu = nullptr;
  const bool open =
      QTest::qWaitFor([&] { return (menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())); }, 5000);
  return open ? menu : nullptr;
}

// The last action whose text starts with "&Paste" is triggered, then the menu is closed so no
// popup is left for the next case.
void PasteFromContextMenu(TTextBox &box) {
  QMenu *menu = OpenContextMenu(box);
  ASSERT_NE(menu, nullptr);
  QAction *paste = nullptr;
  for (QAction *action : menu->actions())
    if (action->text().startsWith(QLatin1String("&Paste"))) paste = action;
  ASSERT_NE(paste, nullptr);
  paste->trigger();
  menu->close();
}

// A drop at the box's right edge, past the text: it lands at the end. Qt
// sends a drop to the widget that took the drag's entry.
void Drop(TTextBox &box, const QString &text) {
  // The events hold only a pointer to data, so it must outlive both sends.
  QMimeData data;
  data.setText(text);
  const QPoint at(box.width() - 2, box.height() / 2);
  const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
  QDragEnterEvent enter(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&box, &enter);
  // A drop is only delivered to a widget that accepted the enter event, so a refused entry stops
  // the helper before the drop.
  ASSERT_TRUE(enter.isAccepted());
  QDropEvent drop(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&box, &drop);
  EXPECT_TRUE(drop.isAccepted());
}

// An input-method event with only a commit string and no preedit, which the box inserts at the
// cursor as if typed.
void Commit(TTextBox &box, const QString &text) {
  QInputMethodEvent event;
  event.setCommitString(text);
  QApplication::sendEvent(&box, &event);
}

// The assertion checks that the clipboard kept the text exactly, NUL and lone surrogates included,
// so a failure here lies with the clipboard rather than with the box.
void ThroughClipboard(TTextBox &box, const QString &text, const std::function<void(TTextBox &)> &paste) {
  QGuiApplication::clipboard()->setText(text);
  ASSERT_EQ(QGuiApplication::clipboard()->text(), text);
  paste(box);
}

// Where a way puts its text: Whole replaces everything, AtCursor goes in at the cursor, AtEnd
// after the existing text.
enum class TPlace { Whole, AtCursor, AtEnd };

struct TWay {
  const char *name;
  TPlace place;
  std::function<void(TTextBox &, const QString &)> put;
};

// Each route by which text can reach the box; the test runs every case through every one of them.
const TWay kWays[] = {
    {"SetText", TPlace::Whole, [](TTextBox &box, const QString &t) { box.SetText(t); }},
    {"setText", TPlace::Whole, [](TTextBox &box, const QString &t) { box.setText(t); }},
    {"insert", TPlace::AtCursor, [](TTextBox &box, const QString &t) { box.insert(t); }},
    {"the paste keys", TPlace::AtCursor,
     [](TTextBox &box, const QString &t) {
       ThroughClipboard(box, t, [](TTextBox &b) { QTest::keySequence(&b, QKeySequence::Paste); });
     }},
    {"QLineEdit's paste()", TPlace::AtCursor,
     [](TTextBox &box, const QString &t) { ThroughClipboard(box, t, [](TTextBox &b) { b.paste(); }); }},
    {"Paste()", TPlace::AtCursor,
     [](TTextBox &box, const QString &t) { ThroughClipboard(box, t, [](TTextBox &b) { b.Paste(); }); }},
    {"the context menu", TPlace::AtCursor,
     [](TTextBox &box, const QString &t) { ThroughClipboard(box, t, PasteFromContextMenu); }},
    {"a drop", TPlace::AtEnd, Drop},
    {"an input method", TPlace::AtCursor, Commit},
};

// A shown, focused box for each test; the clipboard is cleared after each one so a pasted text
// cannot reach the next test.
class TextBoxTest : public testing::Test {
 protected:
  void SetUp() override {
    FBox.resize(240, 30);
    FBox.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&FBox, 5000));
    FBox.setFocus();
  }
  void TearDown() override { QGuiApplication::clipboard()->clear(); }

  TTextBox FBox;
};

TEST_F(TextBoxTest, EveryWayInHoldsOnlyStorableText) {
  for (const TWay &way : kWays) {
    for (const TCase &c : kCases) {
      SCOPED_TRACE(std::string(way.name) + ": " + c.name);
      FBox.setText(QStringLiteral("<>"));
      FBox.setCursorPosition(1);
      way.put(FBox, c.in);
      const QString expected = way.place == TPlace::Whole      ? c.shown
                               : way.place == TPlace::AtCursor ? "<" + c.shown + ">"
                                                               : "<>" + c.shown;
      EXPECT_EQ(FBox.text(), expected);
      if (way.place == TPlace::AtCursor) {
        EXPECT_EQ(FBox.cursorPosition(), 1 + c.shown.size());
      } else if (way.place == TPlace::AtEnd) {
        EXPECT_EQ(FBox.cursorPosition(), 2 + c.shown.size());
      }
      QString stored;
      EXPECT_NO_THROW(stored = StoredAndReadBack(FBox.text()));
      EXPECT_EQ(stored, expected);
    }
  }
}

TEST_F(TextBoxTest, SetTextPutsTheCursorAtTheStart) {
  FBox.SetText(Units({'a', 1, 'b'}));
  EXPECT_EQ(FBox.text(), Units({'a', F, 'b'}));
  EXPECT_EQ(FBox.cursorPosition(), 0);
}

// The texts after each step of typing, inserting, undoing and redoing, in a
// box of its own: its history starts empty.
QStringList UndoSteps(const QString &inserted, const std::function<void(TTextBox &, const QString &)> &put) {
  // Seven texts, one after each step. For "3X4" through the paste keys: "123X4", "12" after the
  // undo, "123X4" after the redo, still "123X4" once the typed "5" is undone, "3X4" in the emptied
  // box, "" after one undo and "123X4" after another.
  TTextBox box;
  box.resize(240, 30);
  box.show();
  // A list no expected list can equal, so a box that never showed fails the comparison instead of
  // hanging.
  if (!QTest::qWaitForWindowExposed(&box, 5000)) return {QStringLiteral("(not shown)")};
  box.setFocus();
  QStringList texts;
  QTest::keyClicks(&box, "12");
  put(box, inserted);
  texts << box.text();
  box.undo();
  texts << box.text();
  box.redo();
  texts << box.text();
  QTest::keyClicks(&box, "5");
  box.undo();
  texts << box.text();
  // Into a box just emptied.
  box.selectAll();
  QTest::keyClick(&box, Qt::Key_Delete);
  put(box, inserted);
  texts << box.text();
  box.undo();
  texts << box.text();
  box.undo();
  texts << box.text();
  return texts;
}

// Text that needs replacing undoes and redoes in the same steps as text
// that does not, which Qt inserts by itself.
TEST_F(TextBoxTest, ReplacedTextKeepsTheUndoStepsOfQt) {
  const struct {
    const char *name;
    std::function<void(TTextBox &, const QString &)> put;
  } ways[] = {
      {"the paste keys",
       [](TTextBox &box, const QString &t) {
         ThroughClipboard(box, t, [](TTextBox &b) { QTest::keySequence(&b, QKeySequence::Paste); });
       }},
      {"Paste()",
       [](TTextBox &box, const QString &t) { ThroughClipboard(box, t, [](TTextBox &b) { b.Paste(); }); }},
      {"the context menu",
       [](TTextBox &box, const QString &t) { ThroughClipboard(box, t, PasteFromContextMenu); }},
      {"a drop", Drop},
      {"an input method", Commit},
  };
  for (const auto &way : ways) {
    SCOPED_TRACE(way.name);
    QStringList expected = UndoSteps(QStringLiteral("3X4"), way.put);
    expected.replaceInStrings(QStringLiteral("X"), QStringLiteral("\uFFFD"));
    EXPECT_EQ(UndoSteps(QStringLiteral("3\u00014"), way.put), expected);
  }
  // What Qt does for a paste: a step of its own.
  EXPECT_EQ(UndoSteps(QStringLiteral("3\u00014"),
                      [](TTextBox &box, const QString &t) {
                        // Pins the paste's steps outright, so a change in Qt's own handling shows
                        // here and not only as agreement between two lists.
                        ThroughClipboard(box, t, [](TTextBox &b) { QTest::keySequence(&b, QKeySequence::Paste); });
                      }),
            QStringList({QStringLiteral("123\uFFFD4"), "12", QStringLiteral("123\uFFFD4"),
                         QStringLiteral("123\uFFFD4"), QStringLiteral("3\uFFFD4"), "",
                         QStringLiteral("123\uFFFD4")}));
}

TEST_F(TextBoxTest, APasteReplacesTheSelection) {
  FBox.setText(QStringLiteral("abcd"));
  FBox.setSelection(1, 2);
  QGuiApplication::clipboard()->setText(Units({'x', 0xFFFF}));
  QTest::keySequence(&FBox, QKeySequence::Paste);
  EXPECT_EQ(FBox.text(), Units({'a', 'x', F, 'd'}));
  EXPECT_EQ(FBox.cursorPosition(), 3);
  FBox.undo();
  EXPECT_EQ(FBox.text(), "abcd");
}

// The amount box's filter acts on typed characters only; pasted text is
// replaced, not filtered.
TEST_F(TextBoxTest, TheTypedCharacterFilterStaysAsItWas) {
  FBox.SetFilterChar(QStringLiteral("0123456789.,-+"));
  QTest::keyClicks(&FBox, "1a2");
  EXPECT_EQ(FBox.text(), "12");
  // A commit passes the filter only if all of its characters do: "3" goes in, while "4" followed
  // by a control is dropped whole, the 4 included.
  Commit(FBox, QStringLiteral("3"));
  Commit(FBox, Units({'4', 1}));
  EXPECT_EQ(FBox.text(), "123");
  QGuiApplication::clipboard()->setText(Units({'a', 1, '5'}));
  QTest::keySequence(&FBox, QKeySequence::Paste);
  // The pasted 'a' stays although the filter would refuse it as a key; only the control becomes
  // U+FFFD.
  EXPECT_EQ(FBox.text(), Units({'1', '2', '3', 'a', F, '5'}));
  // Without a filter, a key whose text holds a control inserts it replaced.
  FBox.SetFilterChar(QString());
  FBox.clear();
  QTest::sendKeyEvent(QTest::Click, &FBox, Qt::Key_A, Units({'a', 1}), Qt::NoModifier);
  EXPECT_EQ(FBox.text(), Units({'a', F}));
}

}  // namespace
