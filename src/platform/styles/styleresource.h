#pragma once

#include <QObject>
#include <QString>

class QWidget;

#include <optional>

// One look of the window: the Qt style sheet read from a style file.
//
// Giving the resource a file name other than the one it holds reads that
// file at once when it exists:
// - a regular file whose text Qt accepts as a style sheet becomes the look;
// - an empty file (or one of white space only), or text that Qt cannot
//   parse, leaves the resource empty, dropping any look it held; nothing is
//   reported;
// - a file that exists but cannot be opened, or is no regular file (a FIFO,
//   a socket, a device), throws std::runtime_error("Unable to open file
//   \"<full path>\""), and the resource keeps what it held.
// - a regular file larger than tavolen::kMaxStyleFileSize is not read and
//   counts as text that gives no look, so a huge or hostile file cannot
//   stall the start;
// When no file of that name exists (a folder counts as none), nothing else
// happens: the resource keeps what it held. Setting the held name does
// nothing at all. Needs a QApplication.
class TStyleResource : public QObject {
  Q_OBJECT

 public:
  explicit TStyleResource(QObject *parent = nullptr);

  const QString &FileName() const { return FFileName; }
  void SetFileName(const QString &fileName);

  bool IsEmpty() const { return Sheet().isEmpty(); }
  // The look; empty when the resource holds none.
  const QString &Sheet() const;
  // Sets the look (none: no sheet) on target, which is then drawn in it.
  void ApplyTo(QWidget &target) const;

 signals:
  // After every read of a file: the look was replaced or dropped.
  void changed();

 private:
  QString FFileName;
  mutable QString FSheet;
  // Text read but not yet checked: Qt's verdict costs a parse, so it is
  // taken when the look is first asked for or set, not for all six at
  // start-up.
  mutable std::optional<QString> FUnchecked;
};

namespace tavolen {

// The largest style file that is read, in bytes: four times the shipped
// ones. Qt's style sheet scanner takes time quadratic in escape sequences,
// and the worst text of this size loads in about 15 to 25 ms (a megabyte of
// them took 24 s).
constexpr qint64 kMaxStyleFileSize = 16 * 1024;

// Whether Qt parses sheet as a style sheet (as a whole or, as Qt also
// accepts, as the declarations of one rule for every widget). Qt's own
// verdict, taken from a throwaway widget. Needs a QApplication.
bool StyleSheetParses(const QString &sheet);

// Sets sheet on target with the same verdict, taken from that setting: a
// sheet Qt cannot parse is taken off again, leaving target without one, and
// false is returned. The parse failure stays out of the log. Needs a
// QApplication.
bool SetCheckedStyleSheet(QWidget &target, const QString &sheet);

}  // namespace tavolen
