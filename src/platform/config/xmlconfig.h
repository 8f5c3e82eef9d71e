#pragma once

#include <QString>
#include <QStringView>
#include <memory>
#include <stdexcept>

namespace pugi {
class xml_document;
class xml_node;
}  // namespace pugi

// The store's own error: the file's root element has the wrong name.
class EXMLConfigError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An XML settings document, read from and written to one file, with values
// addressed by slash-separated key paths: every name but the last is an
// element below the root, the last an attribute of the innermost element.
//
// Reading is strict: a file that is not well-formed XML is refused, and the
// document keeps what came before the fault, so whatever reading accepts,
// writing can write. File names are taken as the file system's bytes (see
// tavolen::FileNameFromBytes).
//
// Errors are std::runtime_error (EXMLConfigError for a wrong root element):
//   Unable to open file "<path>"           the file exists but cannot be read
//   In '<file URL>' (line L pos P): <why>  the file is not well-formed XML
//   XML file has wrong root element name
//   Unable to create file "<path>"         the file may not be written, or
//                                          the new file cannot be made
//   Unable to write file "<path>"          writing it failed (disk full, ...)
//   Illegal character                      a text holds a character that XML
//                                          cannot carry
class TXMLConfig {
 public:
  TXMLConfig();
  ~TXMLConfig();
  TXMLConfig(const TXMLConfig &) = delete;
  TXMLConfig &operator=(const TXMLConfig &) = delete;

  // The name a file's root element must have, and that of a new root. A new
  // name renames the current root and sets the changed mark.
  const QString &RootName() const { return FRootName; }
  void SetRootName(const QString &name);

  // On: an existing file is not read when the file name is set.
  bool StartEmpty() const { return FStartEmpty; }
  void SetStartEmpty(bool on) { FStartEmpty = on; }

  // Setting another name drops the document and reads the file when it
  // exists. The name is kept whatever happens; after an error the document
  // holds what was read up to it. The changed mark is left alone. Setting the
  // current name again does nothing.
  const QString &Filename() const { return FFilename; }
  void SetFilename(const QString &filename);

  // The stored value, or def when an element or the attribute is missing.
  // An integer must be plain decimal within 32 bits, else def.
  int GetValue(QStringView path, int def) const;
  QString GetValue(QStringView path, const QString &def) const;

  // Creates what is missing and sets the changed mark when the stored text
  // changes; the disk is not touched. Throws std::invalid_argument for a path
  // with an empty name.
  void SetValue(QStringView path, int value);
  void SetValue(QStringView path, const QString &value);

  // Writes the document while the changed mark is set and a file name is
  // set, replacing the file atomically, and clears the mark. The file's
  // size is linear in the document's however deep it nests. On failure the
  // old file stays whole and the mark stays set; a file that exists and may
  // not be written by this process is a failure too. Writes nothing while
  // the file could not be opened for reading, nor after a reading error
  // that came before its root element in a file with more than white space:
  // it may hold good settings that we were only kept from.
  void Flush();

  // The changed mark.
  bool Modified() const { return FModified; }

 private:
  pugi::xml_node Root() const;
  const char *Find(QStringView path) const;
  pugi::xml_node RootForWriting();
  void NewDocument();
  void ReadFile();
  void SetText(QStringView path, const QByteArray &text);

  std::unique_ptr<pugi::xml_document> FDocument;
  QString FFilename;
  QString FRootName = QStringLiteral("CONFIG");
  bool FStartEmpty = false;
  bool FModified = false;
  // The file was not read, or not as far as its root: a write would lose it.
  bool FKeepFile = false;
};
