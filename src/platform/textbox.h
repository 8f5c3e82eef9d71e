#pragma once

#include <QLineEdit>
#include <QString>

// A one-line text box with a typed-character filter and a key-down event
// that runs before the box's own handling of the key.
class TTextBox : public QLineEdit {
  Q_OBJECT

 public:
  explicit TTextBox(QWidget *parent = nullptr);

  // Characters that may be typed; empty means no filter. Text set in code or
  // pasted is not filtered.
  void SetFilterChar(const QString &allowed) { FFilterChar = allowed; }
  const QString &FilterChar() const { return FFilterChar; }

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
}  // namespace tavolen
