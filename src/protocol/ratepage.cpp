#include "protocol/ratepage.h"

#include "platform/html/codepage.h"

namespace tavolen {

namespace {

const QString kConverterPath = QStringLiteral("/finance/converter");

bool FirstAttributeIs(const TDOMElement &element, QByteArrayView word) {
  const TDOMAttr *first = element.Attributes()->Item(0);
  if (!first) return false;
  // Through the code page, then only A to Z lower-cased: "FROM" matches,
  // " from" and "from " do not.
  QByteArray value = ToCodePage(first->ValueView());
  for (char &c : value)
    if (c >= 'A' && c <= 'Z') c = char(c + ('a' - 'A'));
  return value == word;
}

inline bool IsTrimmed(char c) { return static_cast<unsigned char>(c) <= 32; }

// A reference may name half a pair. The code page would write it as "?",
// a character the page never gave; U+FFFD says that something was there.
QString WithoutLoneSurrogates(QString text) {
  const QString &read = text;
  for (qsizetype i = 0; i < read.size(); ++i) {
    if (read[i].isHighSurrogate() && i + 1 < read.size() && read[i + 1].isLowSurrogate())
      ++i;
    else if (read[i].isSurrogate())
      text[i] = QChar::ReplacementCharacter;
  }
  return text;
}

}  // namespace

QByteArray ListURL(const QString &host) {
  return ToCodePage(QString(QStringLiteral("http://") + host + kConverterPath));
}

QByteArray ConversionURL(const QString &host, const QString &amountText, const QString &fromCode,
                         const QString &toCode) {
  const QString url = QStringLiteral("http://") + host + kConverterPath + QStringLiteral("?a=") +
                      amountText + QStringLiteral("&from=") + fromCode + QStringLiteral("&to=") +
                      toCode;
  return ToCodePage(url);
}

std::vector<const TDOMElement *> SelectionElements(const THTMLDocument &page) {
  return page.GetElementsByTagName(u"select");
}

bool MatchesSourceList(const TDOMElement &element) { return FirstAttributeIs(element, "from"); }

bool MatchesTargetList(const TDOMElement &element) { return FirstAttributeIs(element, "to"); }

QString EntryText(const TDOMNode &node) { return node.TextContent(); }

std::optional<QString> CurrencyCode(const TDOMNode &node) {
  const TDOMAttributes *attributes = node.Attributes();
  const TDOMAttr *first = attributes ? attributes->Item(0) : nullptr;
  if (!first) return std::nullopt;
  return first->Value();
}

std::optional<QString> ResultText(QByteArrayView body) {
  THTMLDocument page;
  ReadHTMLFile(page, body);
  const std::vector<const TDOMElement *> divs = page.GetElementsByTagName(u"div");
  if (divs.size() < 6) return std::nullopt;
  const QByteArray text = ToCodePage(WithoutLoneSurrogates(divs[5]->TextContent()));
  const qsizetype equals = text.indexOf('=');
  qsizetype begin = equals < 0 ? 0 : equals + 1;
  qsizetype end = text.size();
  while (begin < end && IsTrimmed(text[begin])) ++begin;
  while (end > begin && IsTrimmed(text[end - 1])) --end;
  // The result box reads the bytes as UTF-8; what the code page wrote always
  // is, and trimming takes only ASCII bytes off.
  return FromCodePage(QByteArrayView(text).sliced(begin, end - begin));
}

}  // namespace tavolen
