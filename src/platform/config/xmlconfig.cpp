#include "platform/config/xmlconfig.h"

#include <fcntl.h>
#include <unistd.h>

#include <QByteArray>
#include <QByteArrayList>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QUrl>
#include <cstring>
#include <limits>
#include <pugixml.hpp>
#include <string>

namespace {

// Comments survive a rewrite; processing instructions, the document type and
// the old declaration do not (a fresh declaration is written).
constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_comments;

constexpr char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";

std::string Quoted(const QString &path) { return ('"' + path + '"').toStdString(); }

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

// Line and position of a byte offset, both from 1, counted in characters of
// UTF-8 text; CR LF, CR and LF each end a line, and a byte order mark is not
// a character.
void LineAndPos(const QByteArray &text, std::ptrdiff_t offset, int *line, int *pos) {
  const qsizetype end = qBound<qsizetype>(0, static_cast<qsizetype>(offset), text.size());
  qsizetype i = text.startsWith("\xEF\xBB\xBF") ? qMin<qsizetype>(3, end) : 0;
  *line = 1;
  *pos = 1;
  for (; i < end; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < end && text[i + 1] == '\n') ++i;
      ++*line;
      *pos = 1;
    } else if ((c & 0xC0) != 0x80) {
      ++*pos;
    }
  }
}

// XML 1.0 cannot carry these at all, not even as character references.
bool HasIllegalCharacter(const char *text) {
  for (; *text; ++text) {
    const auto c = static_cast<unsigned char>(*text);
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return true;
  }
  return false;
}

// Walks the tree without recursion: a file may nest deeper than the stack.
bool DocumentHasIllegalCharacter(const pugi::xml_document &doc) {
  pugi::xml_node node = doc.first_child();
  while (node) {
    if (HasIllegalCharacter(node.name()) || HasIllegalCharacter(node.value())) return true;
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute())
      if (HasIllegalCharacter(a.name()) || HasIllegalCharacter(a.value())) return true;
    if (node.first_child()) {
      node = node.first_child();
      continue;
    }
    while (node && !node.next_sibling()) node = node.parent();
    if (node) node = node.next_sibling();
  }
  return false;
}

struct ByteWriter final : pugi::xml_writer {
  QByteArray bytes;
  void write(const void *data, size_t size) override {
    bytes.append(static_cast<const char *>(data), static_cast<qsizetype>(size));
  }
};

// pugixml reports offsets into the text it parsed, which for another
// encoding is its own UTF-8 copy; parsing our own UTF-8 copy instead keeps
// the offset countable.
QByteArray ToUtf8(const QByteArray &data, pugi::xml_encoding encoding) {
  switch (encoding) {
    case pugi::encoding_utf16_le:
      return QStringDecoder(QStringConverter::Utf16LE).decode(data).operator QString().toUtf8();
    case pugi::encoding_utf16_be:
      return QStringDecoder(QStringConverter::Utf16BE).decode(data).operator QString().toUtf8();
    case pugi::encoding_utf32_le:
      return QStringDecoder(QStringConverter::Utf32LE).decode(data).operator QString().toUtf8();
    case pugi::encoding_utf32_be:
      return QStringDecoder(QStringConverter::Utf32BE).decode(data).operator QString().toUtf8();
    case pugi::encoding_latin1:
      return QString::fromLatin1(data).toUtf8();
    default:
      return data;
  }
}

// Best effort: makes the rename itself durable.
void SyncFolderOf(const QString &filename) {
  const QByteArray dir = QFile::encodeName(QFileInfo(filename).absolutePath());
  const int fd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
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
  FUnreadable = false;
  if (!FStartEmpty && !FFilename.isEmpty() && QFileInfo::exists(FFilename)) ReadFile();
  pugi::xml_node root = Root();
  if (!root) {
    FDocument->append_child(FRootName.toUtf8().constData());
  } else if (QString::fromUtf8(root.name()) != FRootName) {
    throw EXMLConfigError("XML file has wrong root element name");
  }
}

void TXMLConfig::ReadFile() {
  // Only a regular file: a pipe or a device in its place would block the
  // start or never end.
  QFile file(FFilename);
  QByteArray data;
  if (QFileInfo(FFilename).isFile() && file.open(QIODevice::ReadOnly)) data = file.readAll();
  if (!file.isOpen() || file.error() != QFileDevice::NoError) {
    FUnreadable = true;
    throw std::runtime_error("Unable to open file " + Quoted(FFilename));
  }
  file.close();

  pugi::xml_parse_result result =
      FDocument->load_buffer(data.constData(), static_cast<size_t>(data.size()), kParseOptions);
  if (result.encoding != pugi::encoding_utf8) {
    data = ToUtf8(data, result.encoding);
    result = FDocument->load_buffer(data.constData(), static_cast<size_t>(data.size()),
                                    kParseOptions, pugi::encoding_utf8);
  }
  if (!result) {
    int line = 0;
    int pos = 0;
    LineAndPos(data, result.offset, &line, &pos);
    const QString url = QUrl::fromLocalFile(QFileInfo(FFilename).absoluteFilePath()).toString();
    throw std::runtime_error(QStringLiteral("In '%1' (line %2 pos %3): %4")
                                 .arg(url)
                                 .arg(line)
                                 .arg(pos)
                                 .arg(QString::fromUtf8(result.description()))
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
  if (!FModified || FFilename.isEmpty() || FUnreadable) return;
  RootForWriting();
  if (DocumentHasIllegalCharacter(*FDocument)) throw std::runtime_error("Illegal character");

  ByteWriter writer;
  writer.bytes = kDeclaration;
  FDocument->save(writer, "  ", pugi::format_indent | pugi::format_no_declaration,
                  pugi::encoding_utf8);

  // A new file beside the old one takes its name only once it is whole on
  // disk. commit() alone may report success after a failed final write, so
  // every step is checked first.
  QSaveFile file(FFilename);
  if (!file.open(QIODevice::WriteOnly))
    throw std::runtime_error("Unable to create file " + Quoted(FFilename));
  const bool written = file.write(writer.bytes) == writer.bytes.size() && file.flush() &&
                       ::fsync(file.handle()) == 0;
  if (!written) file.cancelWriting();
  if (!file.commit() || !written)
    throw std::runtime_error("Unable to write file " + Quoted(FFilename));
  SyncFolderOf(FFilename);
  FModified = false;
}
