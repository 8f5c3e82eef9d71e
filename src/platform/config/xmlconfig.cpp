#include "platform/config/xmlconfig.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QByteArrayList>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QXmlStreamReader>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "platform/config/appdirs.h"

namespace {

constexpr char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";

// Elements this deep and deeper are written without line breaks or
// indentation, so a deeply nested file does not grow with its depth squared.
constexpr std::size_t kIndentDepth = 8;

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

// Line and position of a byte offset, both from 1, counted in characters of
// UTF-8 text; CR LF, CR and LF each end a line, and a byte order mark is not
// a character.
void LineAndPos(const QByteArray &text, qsizetype offset, qint64 *line, qint64 *pos) {
  const qsizetype end = qBound<qsizetype>(0, offset, text.size());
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

// XML 1.0 cannot carry these at all, not even as character references:
// controls but tab, line feed and carriage return, and U+FFFE and U+FFFF.
bool HasIllegalCharacter(const char *text) {
  for (; *text; ++text) {
    const auto c = static_cast<unsigned char>(*text);
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return true;
    if (c == 0xEF && static_cast<unsigned char>(text[1]) == 0xBF &&
        (static_cast<unsigned char>(text[2]) & 0xFE) == 0xBE)
      return true;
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

// ---- Reading

struct ReadError {
  qint64 line;
  qint64 pos;
  QString description;
};

bool IsAsciiSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool IsAsciiWordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The encoding that the XML declaration opening data names, if it names one:
// the quoted value after a word "encoding" and an equals sign, where that
// word stands before the declaration's first '>'.
std::optional<QByteArrayView> DeclaredEncoding(QByteArrayView data) {
  data = data.first(std::min<qsizetype>(data.size(), 256));
  if (data.startsWith("\xEF\xBB\xBF")) data = data.sliced(3);
  if (!data.startsWith("<?xml")) return std::nullopt;
  const qsizetype close = data.indexOf('>');
  const qsizetype last = close < 0 ? data.size() : close;
  for (qsizetype word = data.indexOf("encoding", 5); word >= 0 && word < last;
       word = data.indexOf("encoding", word + 1)) {
    if (IsAsciiWordChar(data[word - 1])) continue;
    qsizetype at = word + 8;
    while (at < data.size() && IsAsciiSpace(data[at])) ++at;
    if (at == data.size() || data[at] != '=') continue;
    ++at;
    while (at < data.size() && IsAsciiSpace(data[at])) ++at;
    if (at == data.size() || (data[at] != '"' && data[at] != '\'')) continue;
    const qsizetype begin = ++at;
    while (at < data.size() && data[at] != '"' && data[at] != '\'') ++at;
    if (at == data.size()) continue;
    return data.sliced(begin, at - begin);
  }
  return std::nullopt;
}

// Whether the reader takes the bytes as UTF-8: no byte order mark or zero
// bytes of UTF-16 or UTF-32, and no other encoding declared.
bool ReadAsUtf8(const QByteArray &data) {
  if (data.startsWith("\xFE\xFF") || data.startsWith("\xFF\xFE") || data.startsWith('\0') ||
      (data.size() > 1 && data[1] == '\0'))
    return false;
  const std::optional<QByteArrayView> name = DeclaredEncoding(data);
  return !name || name->compare("utf-8", Qt::CaseInsensitive) == 0 ||
         name->compare("utf8", Qt::CaseInsensitive) == 0;
}

qsizetype FirstBadUtf8Byte(const QByteArray &data) {
  for (qsizetype i = 0; i < data.size();) {
    const int length = tavolen::Utf8SequenceLength(data.constData() + i, data.size() - i);
    if (length == 0) return i;
    i += length;
  }
  return -1;
}

bool IsNameStart(char32_t c) {
  return c == ':' || (c >= 'A' && c <= 'Z') || c == '_' || (c >= 'a' && c <= 'z') ||
         (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) ||
         (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) || c == 0x200C || c == 0x200D ||
         (c >= 0x2070 && c <= 0x218F) || (c >= 0x2C00 && c <= 0x2FEF) ||
         (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
         (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

// An XML 1.0 name. The reader lets control characters and some other
// characters through in names, which no writer could then write.
bool IsXmlName(QStringView name) {
  bool first = true;
  for (const char32_t c : name.toUcs4()) {
    const bool ok = IsNameStart(c) || (!first && ((c >= '0' && c <= '9') || c == '-' || c == '.' ||
                                                  c == 0xB7 || (c >= 0x300 && c <= 0x36F) ||
                                                  c == 0x203F || c == 0x2040));
    if (!ok) return false;
    first = false;
  }
  return !first;
}

bool IsXmlWhiteSpace(const QString &text) {
  for (QChar c : text)
    if (c != u' ' && c != u'\t' && c != u'\n' && c != u'\r') return false;
  return true;
}

// Builds the document from what the reader delivers, so that it holds only
// what the reader accepted: up to an error, the part before it.
// White space between elements is dropped; comments and character data are
// kept; the document type and processing instructions are not.
class TTreeBuilder {
 public:
  explicit TTreeBuilder(pugi::xml_document &doc) : FNode(doc) {}

  void Start(QStringView name, const QXmlStreamAttributes &attributes) {
    FlushText();
    FNode = FNode.append_child(name.toUtf8().constData());
    for (const QXmlStreamAttribute &a : attributes)
      FNode.append_attribute(a.qualifiedName().toUtf8().constData())
          .set_value(a.value().toUtf8().constData());
  }
  void End() {
    FlushText();
    FNode = FNode.parent();
  }
  void Characters(const QXmlStreamReader &reader) {
    if (!reader.isCDATA()) {
      FText += reader.text();
      return;
    }
    FlushText();
    FNode.append_child(pugi::node_cdata).set_value(reader.text().toUtf8().constData());
  }
  void Comment(const QXmlStreamReader &reader) {
    FlushText();
    FNode.append_child(pugi::node_comment).set_value(reader.text().toUtf8().constData());
  }
  void FlushText() {
    if (!FText.isEmpty() && !IsXmlWhiteSpace(FText))
      FNode.append_child(pugi::node_pcdata).set_value(FText.toUtf8().constData());
    FText.clear();
  }

 private:
  pugi::xml_node FNode;
  QString FText;
};

// Reads data into doc; the error where it is not well-formed XML.
std::optional<ReadError> Parse(const QByteArray &data, pugi::xml_document &doc) {
  // The reader decodes ahead and places an encoding error where it happens
  // to stand; cut at the first bad byte instead, and name that place.
  const qsizetype bad = ReadAsUtf8(data) ? FirstBadUtf8Byte(data) : -1;
  QXmlStreamReader reader(bad < 0 ? data : data.left(bad));
  // Names with a colon are plain names here; namespaces are not checked.
  reader.setNamespaceProcessing(false);
  TTreeBuilder builder(doc);
  // A fault that the reader does not see itself.
  std::optional<QString> fault;
  while (!reader.atEnd() && !fault) {
    switch (reader.readNext()) {
      case QXmlStreamReader::StartElement: {
        const QXmlStreamAttributes attributes = reader.attributes();
        bool named = IsXmlName(reader.qualifiedName());
        for (const QXmlStreamAttribute &a : attributes) named = named && IsXmlName(a.qualifiedName());
        if (!named) {
          fault = QStringLiteral("Invalid XML name.");
          break;
        }
        builder.Start(reader.qualifiedName(), attributes);
        break;
      }
      case QXmlStreamReader::EndElement:
        builder.End();
        break;
      case QXmlStreamReader::Characters:
        builder.Characters(reader);
        break;
      case QXmlStreamReader::Comment:
        builder.Comment(reader);
        break;
      case QXmlStreamReader::EntityReference:
        // Declared only in an outside document type, which is not read.
        fault = QStringLiteral("Entity '%1' not declared.").arg(reader.name());
        break;
      default:
        break;
    }
  }
  builder.FlushText();
  if (fault) return ReadError{reader.lineNumber(), qMax<qint64>(1, reader.columnNumber()), *fault};
  if (bad >= 0 && (!reader.hasError() ||
                   reader.error() == QXmlStreamReader::PrematureEndOfDocumentError)) {
    ReadError error{0, 0, QStringLiteral("Encountered incorrectly encoded content.")};
    LineAndPos(data, bad, &error.line, &error.pos);
    return error;
  }
  if (!reader.hasError()) return std::nullopt;
  // The reader quotes what it refused, which may hold control characters;
  // a NUL would cut the message short.
  QString description = reader.errorString();
  for (QChar &c : description)
    if (c.unicode() < 0x20) c = QChar::ReplacementCharacter;
  return ReadError{reader.lineNumber(), qMax<qint64>(1, reader.columnNumber()), description};
}

// ---- Writing

void AppendEscaped(QByteArray &out, const char *text, bool attribute) {
  for (const char *run = text;; ++text) {
    const char *escape = nullptr;
    switch (*text) {
      case '&': escape = "&amp;"; break;
      case '<': escape = "&lt;"; break;
      case '>': escape = "&gt;"; break;
      // Reading turns a raw carriage return into a line feed.
      case '\r': escape = "&#13;"; break;
      case '"': escape = attribute ? "&quot;" : nullptr; break;
      // Reading turns raw ones into blanks in an attribute.
      case '\t': escape = attribute ? "&#9;" : nullptr; break;
      case '\n': escape = attribute ? "&#10;" : nullptr; break;
      default: break;
    }
    if (!escape && *text) continue;
    out.append(run, text - run);
    if (!escape) return;
    out.append(escape);
    run = text + 1;
  }
}

bool HoldsText(const pugi::xml_node &element) {
  for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling())
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) return true;
  return false;
}

// The document as text, in time and space linear in its size. An element
// whose children are all elements or comments puts each on a line of its
// own, indented by two blanks a level, down to kIndentDepth; below that,
// and inside an element that holds text (whose white space counts), nodes
// follow each other as they are.
QByteArray Serialize(const pugi::xml_document &doc) {
  QByteArray out = kDeclaration;
  // For each open element: whether its children go on lines of their own.
  std::vector<bool> laidOut;
  const auto ownLine = [&] { return laidOut.empty() || laidOut.back(); };
  // Writes the node's start; true when the children follow.
  const auto open = [&](const pugi::xml_node &node) {
    if (ownLine()) out.append(QByteArray(2 * static_cast<qsizetype>(laidOut.size()), ' '));
    switch (node.type()) {
      case pugi::node_element:
        out.append('<').append(node.name());
        for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
          out.append(' ').append(a.name()).append("=\"");
          AppendEscaped(out, a.value(), true);
          out.append('"');
        }
        if (!node.first_child()) {
          out.append(" />");
          break;
        }
        out.append('>');
        laidOut.push_back(laidOut.size() + 1 < kIndentDepth && !HoldsText(node));
        if (laidOut.back()) out.append('\n');
        return true;
      case pugi::node_pcdata:
        AppendEscaped(out, node.value(), false);
        break;
      case pugi::node_cdata:
        out.append("<![CDATA[")
            .append(QByteArray(node.value()).replace("]]>", "]]]]><![CDATA[>"))
            .append("]]>");
        break;
      case pugi::node_comment:
        out.append("<!--").append(node.value()).append("-->");
        break;
      default:
        break;
    }
    if (ownLine()) out.append('\n');
    return false;
  };
  const auto close = [&](const pugi::xml_node &element) {
    const bool wasLaidOut = laidOut.back();
    laidOut.pop_back();
    if (wasLaidOut) out.append(QByteArray(2 * static_cast<qsizetype>(laidOut.size()), ' '));
    out.append("</").append(element.name()).append('>');
    if (ownLine()) out.append('\n');
  };
  for (pugi::xml_node node = doc.first_child(); node;) {
    if (open(node)) {
      node = node.first_child();
      continue;
    }
    while (!node.next_sibling()) {
      node = node.parent();
      if (node == doc) return out;
      close(node);
    }
    node = node.next_sibling();
  }
  return out;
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

bool WriteAll(int fd, const QByteArray &bytes) {
  for (qsizetype done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += n;
  }
  return ::fsync(fd) == 0;
}

QByteArray FolderOf(const QByteArray &path) {
  const qsizetype slash = path.lastIndexOf('/');
  return slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
}

QByteArray TempNameFor(const QByteArray &target) {
  return target + '.' + QByteArray::number(QRandomGenerator::global()->generate64(), 36) + ".new";
}

enum class WriteResult { Done, CannotCreate, CannotWrite };

// Replaces the file at target with bytes, so that it is either the old file
// or the new one whole, also after a crash. The new file is written unnamed
// where the file system allows it, so a crash leaves nothing behind, and
// takes the old one's permissions; a symbolic link stays and its target is
// replaced.
WriteResult ReplaceFile(QByteArray target, const QByteArray &bytes) {
  if (char *real = ::realpath(target.constData(), nullptr)) {
    target = real;
    std::free(real);
  }
  struct stat old {};
  const bool exists = ::stat(target.constData(), &old) == 0;
  const mode_t mode = exists ? 0600 : 0666;
  const QByteArray folder = FolderOf(target);
  QByteArray temp;
  const auto openNamed = [&] {
    int fd = -1;
    for (int tries = 0; fd < 0 && tries < 100; ++tries) {
      temp = TempNameFor(target);
      fd = ::open(temp.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, mode);
      if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) temp.clear();
    return fd;
  };
  const auto fill = [&](int fd) {
    if (exists) ::fchmod(fd, old.st_mode & 07777);
    return WriteAll(fd, bytes);
  };
  // Gives the unnamed file a name beside the target.
  const auto link = [&](int fd) {
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    for (int tries = 0; tries < 100; ++tries) {
      temp = TempNameFor(target);
      if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, temp.constData(), AT_SYMLINK_FOLLOW) == 0)
        return true;
      if (errno != EEXIST) break;
    }
    temp.clear();
    return false;
  };

  int fd = ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
  const bool unnamed = fd >= 0;
  if (!unnamed) fd = openNamed();
  if (fd < 0) return WriteResult::CannotCreate;
  bool written = fill(fd);
  if (written && unnamed && !link(fd)) {
    // No /proc to name it by: once more as a named file.
    ::close(fd);
    fd = openNamed();
    if (fd < 0) return WriteResult::CannotWrite;
    written = fill(fd);
  }
  written = ::close(fd) == 0 && written;
  if (written) written = ::rename(temp.constData(), target.constData()) == 0;
  if (!written) {
    if (!temp.isEmpty()) ::unlink(temp.constData());
    return WriteResult::CannotWrite;
  }
  // Best effort: makes the rename itself durable.
  const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return WriteResult::Done;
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
    FUnreadable = true;
    throw std::runtime_error("Unable to open file " + Quoted(FFilename));
  }

  if (const std::optional<ReadError> error = Parse(data, *FDocument))
    throw std::runtime_error(QStringLiteral("In '%1' (line %2 pos %3): %4")
                                 .arg(FileUrl(FFilename))
                                 .arg(error->line)
                                 .arg(error->pos)
                                 .arg(error->description)
                                 .toStdString());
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
  switch (ReplaceFile(FileNameToBytes(FFilename), Serialize(*FDocument))) {
    case WriteResult::CannotCreate:
      throw std::runtime_error("Unable to create file " + Quoted(FFilename));
    case WriteResult::CannotWrite:
      throw std::runtime_error("Unable to write file " + Quoted(FFilename));
    case WriteResult::Done:
      break;
  }
  FModified = false;
}
