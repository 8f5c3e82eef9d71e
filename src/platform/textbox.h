#pragma once

#include <QClipboard>
#include <QLineEdit>
#include <QString>

class QKeyEvent;

// A one-line text box with a typed-character filter and a key-down event
// that runs before the box's own handling of the key. It holds text of any
// length (QLineEdit alone cuts at 32,767 characters).
//
// It holds only text that the settings file can store: however text gets in
// (set in code, pasted, dropped, composed), every character that XML cannot
// carry becomes U+FFFD (see tavolen::StorableText), so what is shown is what
// is stored. The box keeps a validator of its own for that; do not set one.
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

  // Pastes as the box's keys, context menu and middle button do: one undo
  // step of its own, with what XML cannot carry replaced.
  void Paste(QClipboard::Mode mode = QClipboard::Clipboard);

 signals:
  // key: the key's virtual-key code (13 for Enter), or 0 for a typed
  // character, which then stands in keyChar.
  void keyDown(quint16 key, QChar keyChar, Qt::KeyboardModifiers modifiers);

 protected:
  void keyPressEvent(QKeyEvent *event) override;
  void inputMethodEvent(QInputMethodEvent *event) override;
  void contextMenuEvent(QContextMenuEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void dropEvent(QDropEvent *event) override;

 private:
  bool Admits(const QString &typed) const;
  void InsertPasted(const QString &text);
  void EndUndoStep();

  QString FFilterChar;
};

namespace tavolen {
// The virtual-key code of a Qt key, 0 for keys that have none here.
quint16 VirtualKeyCode(int qtKey);
// Whether QLineEdit would insert the event's text: a character key with any
// modifiers but Ctrl and Ctrl+Shift, which it keeps for its shortcuts.
bool InsertsText(const QKeyEvent &event);
// The text with every code unit that XML 1.0 cannot carry replaced by U+FFFD:
// controls but tab, line feed and carriage return, U+FFFE, U+FFFF and
// surrogates that are not part of a pair. Same length, so positions in the
// text stay valid.
QString StorableText(QString text);
bool IsStorableText(QStringView text);
}  // namespace tavolen
