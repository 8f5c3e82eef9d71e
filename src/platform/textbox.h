#pragma once

#include <QLineEdit>
#include <QString>

class QKeyEvent;

// A one-line text box with a typed-character filter and a key-down event
// that runs before the box's own handling of the key. It holds text of any
// length (QLineEdit alone cuts at 32,767 characters).
class TTextBox : public QLineEdit {
  Q_OBJECT

 public:
  explicit TTextBox(QWidget *parent = nullptr);

  // Characters that may be typed; empty means no filter. Every key that
  // would insert text is filtered, whatever modifiers it carries; text set
  // in code or pasted is not.
  void SetFilterChar(const QString &allowed) { FFilterChar = allowed; }
  const QString &FilterChar() const { return FFilterChar; }

  // Sets the text as the program's own: shown from its first character,
  // cursor at the start, whatever its length.
  void SetText(const QString &text);

 signals:
  // key: the key's virtual-key code (13 for Enter), or 0 for a typed
  // character, which then stands in keyChar.
  void keyDown(quint16 key, QChar keyChar, Qt::KeyboardModifiers modifiers);

 protected:
  void keyPressEvent(QKeyEvent *event) override;
  void inputMethodEvent(QInputMethodEvent *event) override;

 private:
  bool Admits(const QString &typed) const;

  QString FFilterChar;
};

namespace tavolen {
// The virtual-key code of a Qt key, 0 for keys that have none here.
quint16 VirtualKeyCode(int qtKey);
// Whether QLineEdit would insert the event's text: a character key with any
// modifiers but Ctrl and Ctrl+Shift, which it keeps for its shortcuts.
bool InsertsText(const QKeyEvent &event);
}  // namespace tavolen
