#include "platform/textbox.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QValidator>

#include <limits>
#include <utility>

namespace tavolen {

quint16 VirtualKeyCode(int qtKey) {
  struct Mapping {
    int qt;
    quint16 vk;
  };
  static constexpr Mapping kKeys[] = {
      {Qt::Key_Backspace, 8}, {Qt::Key_Tab, 9},     {Qt::Key_Return, 13}, {Qt::Key_Enter, 13},
      {Qt::Key_Escape, 27},   {Qt::Key_PageUp, 33}, {Qt::Key_PageDown, 34}, {Qt::Key_End, 35},
      {Qt::Key_Home, 36},     {Qt::Key_Left, 37},   {Qt::Key_Up, 38},     {Qt::Key_Right, 39},
      {Qt::Key_Down, 40},     {Qt::Key_Insert, 45}, {Qt::Key_Delete, 46},
  };
  for (const Mapping &m : kKeys)
    if (m.qt == qtKey) return m.vk;
  return 0;
}

bool InsertsText(const QKeyEvent &event) {
  const QString text = event.text();
  if (text.isEmpty() || text.at(0).category() == QChar::Other_Control) return false;
  // Joiners and direction marks are typed with Ctrl+Shift on some layouts.
  if (text.at(0).category() == QChar::Other_Format) return true;
  const Qt::KeyboardModifiers modifiers = event.modifiers();
  return modifiers != Qt::ControlModifier && modifiers != (Qt::ControlModifier | Qt::ShiftModifier);
}

namespace {

// The first code unit from `from` on that XML 1.0 cannot carry, or -1. A
// scan may start right after such a unit: it never pairs with the next one.
qsizetype NextUnstorable(QStringView text, qsizetype from) {
  for (qsizetype i = from; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    if (c >= 0x20 && c < 0xD800) continue;
    if (QChar::isHighSurrogate(c)) {
      if (i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
        ++i;
        continue;
      }
      return i;
    }
    if (QChar::isLowSurrogate(c) || c == 0xFFFE || c == 0xFFFF) return i;
    if (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') return i;
  }
  return -1;
}

}  // namespace

bool IsStorableText(QStringView text) { return NextUnstorable(text, 0) < 0; }

QString StorableText(QString text) {
  for (qsizetype i = NextUnstorable(text, 0); i >= 0; i = NextUnstorable(text, i + 1))
    text[i] = QChar::ReplacementCharacter;
  return text;
}

}  // namespace tavolen

namespace {

// Every change of the text passes here, whichever way the text came in. A
// fix made here clears the undo history (Qt sets the fixed text anew), so
// the ways in that can replace before Qt inserts do so.
class TStorableValidator : public QValidator {
 public:
  using QValidator::QValidator;
  State validate(QString &input, int &) const override {
    if (!tavolen::IsStorableText(input)) input = tavolen::StorableText(std::move(input));
    return Acceptable;
  }
};

bool ClipboardIsStorable(QClipboard::Mode mode) {
  return tavolen::IsStorableText(QGuiApplication::clipboard()->text(mode));
}

}  // namespace

TTextBox::TTextBox(QWidget *parent) : QLineEdit(parent) {
  setMaxLength(std::numeric_limits<int>::max());
  setValidator(new TStorableValidator(this));
}

void TTextBox::SetText(const QString &text) {
  setText(text);
  // setText leaves the cursor at the end, and the box scrolls to it.
  setCursorPosition(0);
}

bool TTextBox::Admits(const QString &typed) const {
  if (FFilterChar.isEmpty()) return true;
  for (QChar c : typed)
    if (!FFilterChar.contains(c)) return false;
  return true;
}

void TTextBox::keyPressEvent(QKeyEvent *event) {
  const QString text = event->text();
  const bool typed = tavolen::InsertsText(*event);
  const quint16 key = tavolen::VirtualKeyCode(event->key());
  if (key != 0 || typed) emit keyDown(typed ? 0 : key, typed ? text.at(0) : QChar(), event->modifiers());
  if (typed && !Admits(text)) {
    event->accept();
    return;
  }
  if (!isReadOnly() && event->matches(QKeySequence::Paste)) {
    // Where Ctrl+Shift+Insert pastes at all (Qt's X11 keys), it pastes the
    // selection.
    const bool selection = event->key() == Qt::Key_Insert &&
                           event->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier);
    const QClipboard::Mode mode = selection ? QClipboard::Selection : QClipboard::Clipboard;
    if (!ClipboardIsStorable(mode)) {
      Paste(mode);
      event->accept();
      return;
    }
  }
  QLineEdit::keyPressEvent(event);
}

void TTextBox::inputMethodEvent(QInputMethodEvent *event) {
  // Composed input is typed input too.
  if (!event->commitString().isEmpty() && !Admits(event->commitString())) {
    QInputMethodEvent stripped(event->preeditString(), event->attributes());
    QLineEdit::inputMethodEvent(&stripped);
    return;
  }
  if (!tavolen::IsStorableText(event->commitString())) {
    QInputMethodEvent storable(event->preeditString(), event->attributes());
    storable.setCommitString(tavolen::StorableText(event->commitString()), event->replacementStart(),
                             event->replacementLength());
    QLineEdit::inputMethodEvent(&storable);
    return;
  }
  QLineEdit::inputMethodEvent(event);
}

void TTextBox::Paste(QClipboard::Mode mode) {
  if (isReadOnly()) return;
  const QString clip = QGuiApplication::clipboard()->text(mode);
  if (mode == QClipboard::Clipboard && tavolen::IsStorableText(clip)) {
    paste();
    return;
  }
  InsertPasted(tavolen::StorableText(clip));
}

// As Qt pastes: nothing for an empty clipboard unless it replaces a
// selection, and an undo step of its own.
void TTextBox::InsertPasted(const QString &text) {
  if (text.isEmpty() && !hasSelectedText()) return;
  EndUndoStep();
  insert(text);
  EndUndoStep();
}

// QLineEdit ends an undo step when the cursor moves, when a selection is
// replaced and when the box is cleared; it has no call for that alone.
void TTextBox::EndUndoStep() {
  if (hasSelectedText()) return;
  if (text().isEmpty()) {
    clear();
    return;
  }
  const int at = cursorPosition();
  // Away and back: nobody hears of a move that did not happen.
  const QSignalBlocker quiet(this);
  setCursorPosition(at > 0 ? at - 1 : at + 1);
  setCursorPosition(at);
}

void TTextBox::contextMenuEvent(QContextMenuEvent *event) {
  // As QLineEdit's own menu, but its Paste pastes through Paste().
  QMenu *menu = createStandardContextMenu();
  if (!menu) return;
  // The entry is known by what it calls: Qt gives it no name to find, and
  // connects it by the slot's name or, in later versions, by its address.
  for (QAction *action : menu->actions()) {
    if (disconnect(action, SIGNAL(triggered()), this, SLOT(paste())) ||
        disconnect(action, &QAction::triggered, this, &QLineEdit::paste))
      connect(action, &QAction::triggered, this, [this] { Paste(); });
  }
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
}

void TTextBox::mouseReleaseEvent(QMouseEvent *event) {
  // The middle button pastes the selection where there is one (X11).
  if (event->button() == Qt::MiddleButton && !isReadOnly() &&
      QGuiApplication::clipboard()->supportsSelection() && !ClipboardIsStorable(QClipboard::Selection)) {
    deselect();
    Paste(QClipboard::Selection);
    event->accept();
    return;
  }
  QLineEdit::mouseReleaseEvent(event);
}

void TTextBox::dropEvent(QDropEvent *event) {
  const QMimeData *data = event->mimeData();
  if (!data || !data->hasText() || tavolen::IsStorableText(data->text())) {
    QLineEdit::dropEvent(event);
    return;
  }
  // Qt's own drop with the replaced text: it lands and undoes as Qt has it.
  QMimeData storable;
  storable.setText(tavolen::StorableText(data->text()));
  QDropEvent copy(event->position(), event->possibleActions(), &storable, event->buttons(),
                  event->modifiers(), event->type());
  copy.setDropAction(event->dropAction());
  QLineEdit::dropEvent(&copy);
  event->setDropAction(copy.dropAction());
  event->setAccepted(copy.isAccepted());
}
