#include "platform/textbox.h"

#include <QInputMethodEvent>
#include <QKeyEvent>

#include <limits>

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

}  // namespace tavolen

TTextBox::TTextBox(QWidget *parent) : QLineEdit(parent) {
  setMaxLength(std::numeric_limits<int>::max());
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
  QLineEdit::keyPressEvent(event);
}

void TTextBox::inputMethodEvent(QInputMethodEvent *event) {
  // Composed input is typed input too.
  if (!event->commitString().isEmpty() && !Admits(event->commitString())) {
    QInputMethodEvent stripped(event->preeditString(), event->attributes());
    QLineEdit::inputMethodEvent(&stripped);
    return;
  }
  QLineEdit::inputMethodEvent(event);
}
