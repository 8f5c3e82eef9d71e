#include "platform/config/configread.h"

#include <QByteArrayView>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <algorithm>
#include <pugixml.hpp>

#include "platform/config/appdirs.h"

namespace tavolen {
namespace {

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

// An XML 1.0 name. The reader lets control characters, some other
// characters and, in a UTF-16 file, surrogates without their pair through in
// names, which no writer could then write.
bool IsXmlName(QStringView name) {
  bool first = true;
  for (qsizetype i = 0; i < name.size(); ++i) {
    char32_t c = name[i].unicode();
    if (QChar::isSurrogate(c)) {
      if (!QChar::isHighSurrogate(c) || i + 1 == name.size() || !name[i + 1].isLowSurrogate())
        return false;
      c = QChar::surrogateToUcs4(name[i], name[i + 1]);
      ++i;
    }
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

// The character that the text of a character reference after "&" names,
// as "#38" or "#x26"; none where it names no XML character.
std::optional<char32_t> ReferencedCharacter(QStringView reference) {
  const bool hex = reference.startsWith(u"#x");
  const QStringView digits = reference.sliced(hex ? 2 : 1);
  if (digits.isEmpty()) return std::nullopt;
  char32_t c = 0;
  for (QChar d : digits) {
    int value = d >= u'0' && d <= u'9' ? d.unicode() - '0' : -1;
    if (hex && d >= u'a' && d <= u'f') value = d.unicode() - 'a' + 10;
    if (hex && d >= u'A' && d <= u'F') value = d.unicode() - 'A' + 10;
    if (value < 0) return std::nullopt;
    c = c * (hex ? 16 : 10) + value;
    if (c > 0x10FFFF) return std::nullopt;
  }
  if (c == '\t' || c == '\n' || c == '\r' || (c >= 0x20 && c <= 0xD7FF) ||
      (c >= 0xE000 && c <= 0xFFFD) || c >= 0x10000)
    return c;
  return std::nullopt;
}

// In an attribute value the reader takes a character reference that an
// entity's replacement text holds (the "&#38;" that "&#38;#38;" leaves) for
// a reference to an entity named "#38"; no entity can have that name, so it
// is read as the character reference it is. One that names no character
// stays undeclared, and so refused.
class TCharacterReferences : public QXmlStreamEntityResolver {
 public:
  QString resolveUndeclaredEntity(const QString &name) override {
    if (!name.startsWith(u'#')) return QString();
    const std::optional<char32_t> c = ReferencedCharacter(name);
    if (!c) return QString();
    // The reader parses what it gets back as markup.
    switch (*c) {
      case '&': return QStringLiteral("&amp;");
      case '<': return QStringLiteral("&lt;");
      case '"': return QStringLiteral("&quot;");
      case '\'': return QStringLiteral("&apos;");
      default: return QString::fromUcs4(&*c, 1);
    }
  }
};

// Builds the document from what the reader delivers.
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

// The reader counts the position in a line in UTF-16 units; a character
// beyond the BMP takes two of them. Converts its count to characters of the
// decoded text.
qint64 CharacterColumn(QStringView text, qint64 line, qint64 units) {
  qsizetype i = 0;
  for (qint64 l = 1; l < line && i < text.size(); ++l) {
    while (i < text.size() && text[i] != u'\r' && text[i] != u'\n') ++i;
    if (i < text.size()) i += text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n' ? 2 : 1;
  }
  qint64 characters = 0;
  for (qint64 seen = 0; seen < units; ++characters) {
    const bool pair = i + 1 < text.size() && text[i].isHighSurrogate() && text[i + 1].isLowSurrogate();
    seen += pair ? 2 : 1;
    i += pair ? 2 : 1;
  }
  return characters;
}

// The text as the reader decoded it (without a byte order mark), where it
// may hold characters beyond the BMP; a null string for the 8-bit
// encodings, which cannot.
QString DecodedAsTheReaderDid(const QByteArray &data, bool utf8) {
  std::optional<QStringConverter::Encoding> encoding = QStringConverter::Utf8;
  if (!utf8) {
    encoding = QStringConverter::encodingForData(data, u'<');
    if (!encoding || *encoding == QStringConverter::Utf8 || *encoding == QStringConverter::Latin1 ||
        *encoding == QStringConverter::System)
      return QString();
  }
  QStringDecoder decoder(*encoding);
  return decoder(data);
}

}  // namespace

std::optional<ConfigReadError> ParseConfig(const QByteArray &data, pugi::xml_document &doc) {
  // The reader decodes ahead and places an encoding error where it happens
  // to stand; cut at the first bad byte instead, and name that place.
  const bool utf8 = ReadAsUtf8(data);
  const qsizetype bad = utf8 ? FirstBadUtf8Byte(data) : -1;
  const QByteArray read = bad < 0 ? data : data.left(bad);
  QXmlStreamReader reader(read);
  // Names with a colon are plain names here; namespaces are not checked.
  reader.setNamespaceProcessing(false);
  TCharacterReferences references;
  reader.setEntityResolver(&references);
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
  if (bad >= 0 && !fault &&
      (!reader.hasError() || reader.error() == QXmlStreamReader::PrematureEndOfDocumentError)) {
    ConfigReadError error{0, 0, QStringLiteral("Encountered incorrectly encoded content.")};
    LineAndPos(data, bad, &error.line, &error.pos);
    return error;
  }
  if (!fault && !reader.hasError()) return std::nullopt;

  QString description;
  if (fault) {
    description = *fault;
  } else {
    // The reader quotes what it refused, which may hold control characters;
    // a NUL would cut the message short.
    description = reader.errorString();
    for (QChar &c : description)
      if (c.unicode() < 0x20) c = QChar::ReplacementCharacter;
  }
  qint64 pos = reader.columnNumber();
  const QString text = DecodedAsTheReaderDid(read, utf8);
  if (!text.isNull()) pos = CharacterColumn(text, reader.lineNumber(), pos);
  return ConfigReadError{reader.lineNumber(), qMax<qint64>(1, pos), description};
}

}  // namespace tavolen
