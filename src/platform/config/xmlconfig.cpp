#include "platform/config/xmlconfig.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QByteArrayList>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>
#include <pugixml.hpp>
#include <string>

#include "platform/config/appdirs.h"
#include "platform/config/configread.h"
#include "platform/config/configwrite.h"
#include "platform/config/filereplace.h"

namespace {

using tavolen::FileNameToBytes;

std::string Quoted(const QString &path) {
  return ('"' + QString::fromUtf8(FileNameToBytes(path)) + '"').toStdString();
}

// The names of a key path; empty when a name is missing ("a//b", "/a", "").
QByteArrayList SplitPath(QStringView path) {
  QByteArrayList names = path.toUtf8().split('/');
  for (const QByteArray &name : names)
    if (name.isEmpty()) return {};
  return names;
}

// Plain decimal only: an optional minus sign and digits, within 32 bits.
bool ParseInt(const char *text, int *value) {
  const bool negative = *text == '-';
  if (negative) ++text;
  if (*text == '\0') return false;
  long long magnitude = 0;
  constexpr long long kLimit = -static_cast<long long>(std::numeric_limits<int>::min());
  for (; *text; ++text) {
    if (*text < '0' || *text > '9') return false;
    magnitude = magnitude * 10 + (*text - '0');
    if (magnitude > kLimit) return false;
  }
  if (!negative && magnitude == kLimit) return false;
  *value = static_cast<int>(negative ? -magnitude : magnitude);
  return true;
}

// The file URL of a path as a person reads it: bytes that are not UTF-8
// and the characters that would end the path are percent-encoded.
QString FileUrl(const QString &path) {
  const QByteArray absolute = FileNameToBytes(QFileInfo(path).absoluteFilePath());
  QByteArray url = "file://";
  for (qsizetype i = 0; i < absolute.size();) {
    const int length = tavolen::Utf8SequenceLength(absolute.constData() + i, absolute.size() - i);
    const char c = absolute[i];
    if (length == 0 || c == '%' || c == '#' || c == '?') {
      url += '%' + QByteArray::number(static_cast<unsigned char>(c), 16).toUpper().rightJustified(2, '0');
      ++i;
    } else {
      url.append(absolute.constData() + i, length);
      i += length;
    }
  }
  return QString::fromUtf8(url);
}
bool IsXmlWhiteSpace(const QByteArray &data) {
  for (char c : data)
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return false;
  return true;
}

}  // namespace

TXMLConfig::TXMLConfig() : FDocument(std::make_unique<pugi::xml_document>()) { NewDocument(); }

TXMLConfig::~TXMLConfig() = default;

void TXMLConfig::NewDocument() {
  FDocument->reset();
  FDocument->append_child(FRootName.toUtf8().constData());
}

pugi::xml_node TXMLConfig::Root() const { return FDocument->document_element(); }

// A document left without a root by a reading error gets a new one, so the
// values have a place and the next start reads a sound file.
pugi::xml_node TXMLConfig::RootForWriting() {
  pugi::xml_node root = Root();
  if (!root) root = FDocument->append_child(FRootName.toUtf8().constData());
  return root;
}

void TXMLConfig::SetRootName(const QString &name) {
  if (name == FRootName) return;
  FRootName = name;
  if (pugi::xml_node root = Root()) root.set_name(name.toUtf8().constData());
  FModified = true;
}

void TXMLConfig::SetFilename(const QString &filename) {
  if (filename == FFilename) return;
  FDocument->reset();
  FFilename = filename;
  FKeepFile = false;
  struct stat info {};
  if (!FStartEmpty && !FFilename.isEmpty() &&
      ::stat(FileNameToBytes(FFilename).constData(), &info) == 0)
    ReadFile();
  pugi::xml_node root = Root();
  if (!root) {
    FDocument->append_child(FRootName.toUtf8().constData());
  } else if (QString::fromUtf8(root.name()) != FRootName) {
    throw EXMLConfigError("XML file has wrong root element name");
  }
}

void TXMLConfig::ReadFile() {
  // Only a regular file, opened without blocking: a pipe or a device in its
  // place would block the start or never end.
  const int fd = ::open(FileNameToBytes(FFilename).constData(),
                        O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  struct stat info {};
  bool read = fd >= 0 && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  QByteArray data;
  char buffer[65536];
  while (read) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      read = n == 0;
      break;
    }
    data.append(buffer, n);
  }
  if (fd >= 0) ::close(fd);
  if (!read) {
    FKeepFile = true;
    throw std::runtime_error("Unable to open file " + Quoted(FFilename));
  }

  if (const std::optional<tavolen::ConfigReadError> error = tavolen::ParseConfig(data, *FDocument)) {
    // Without a root nothing of the file is held, so writing would replace
    // all of it; only a file without content may be.
    FKeepFile = !Root() && !IsXmlWhiteSpace(data);
    // In one pass: the URL may hold "%3F" and the like.
    throw std::runtime_error(QStringLiteral("In '%1' (line %2 pos %3): %4")
                                 .arg(FileUrl(FFilename), QString::number(error->line),
                                      QString::number(error->pos), error->description)
                                 .toStdString());
  }
}

const char *TXMLConfig::Find(QStringView path) const {
  const QByteArrayList names = SplitPath(path);
  if (names.isEmpty()) return nullptr;
  pugi::xml_node node = Root();
  for (qsizetype i = 0; node && i + 1 < names.size(); ++i) node = node.child(names[i].constData());
  if (!node) return nullptr;
  const pugi::xml_attribute attribute = node.attribute(names.last().constData());
  return attribute ? attribute.value() : nullptr;
}

int TXMLConfig::GetValue(QStringView path, int def) const {
  const char *text = Find(path);
  int value = 0;
  return text && ParseInt(text, &value) ? value : def;
}

QString TXMLConfig::GetValue(QStringView path, const QString &def) const {
  const char *text = Find(path);
  return text ? QString::fromUtf8(text) : def;
}

void TXMLConfig::SetValue(QStringView path, int value) { SetText(path, QByteArray::number(value)); }

void TXMLConfig::SetValue(QStringView path, const QString &value) {
  QByteArray text = value.toUtf8();
  // pugixml's texts end at the first NUL; a stand-in that the write refuses
  // the same way keeps the rest of the text.
  text.replace('\0', '\x01');
  SetText(path, text);
}

void TXMLConfig::SetText(QStringView path, const QByteArray &text) {
  const QByteArrayList names = SplitPath(path);
  if (names.isEmpty()) throw std::invalid_argument("Invalid key path");
  pugi::xml_node node = RootForWriting();
  for (qsizetype i = 0; i + 1 < names.size(); ++i) {
    pugi::xml_node child = node.child(names[i].constData());
    node = child ? child : node.append_child(names[i].constData());
  }
  pugi::xml_attribute attribute = node.attribute(names.last().constData());
  if (attribute && std::strcmp(attribute.value(), text.constData()) == 0) return;
  if (!attribute) attribute = node.append_attribute(names.last().constData());
  attribute.set_value(text.constData(), static_cast<size_t>(text.size()));
  FModified = true;
}

void TXMLConfig::Flush() {
  if (!FModified || FFilename.isEmpty() || FKeepFile) return;
  RootForWriting();
  if (tavolen::DocumentHasIllegalCharacter(*FDocument))
    throw std::runtime_error("Illegal character");
  switch (tavolen::ReplaceFile(FileNameToBytes(FFilename), tavolen::SerializeConfig(*FDocument))) {
    case tavolen::ReplaceResult::CannotCreate:
      throw std::runtime_error("Unable to create file " + Quoted(FFilename));
    case tavolen::ReplaceResult::CannotWrite:
      throw std::runtime_error("Unable to write file " + Quoted(FFilename));
    case tavolen::ReplaceResult::Done:
      break;
  }
  FModified = false;
}
