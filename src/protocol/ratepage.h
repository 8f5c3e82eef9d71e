#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>
#include <vector>

#include "platform/html/htmldocument.h"

// The rate service's pages and URLs: which page elements feed the currency
// lists, what an entry's text and code are, and where a result page keeps
// the converted amount.
namespace tavolen {

// "http://" + host + "/finance/converter", through the code page. The host
// may carry ":port".
QByteArray ListURL(const QString &host);
// The list URL with "?a=", "&from=" and "&to=", nothing URL-encoded: a code
// goes out exactly as the page gave it.
QByteArray ConversionURL(const QString &host, const QString &amountText, const QString &fromCode,
                         const QString &toCode);

// The page's "select" elements, in document order. The lists are filled only
// when there are at least two: the first for the source list, the second for
// the target list.
std::vector<const TDOMElement *> SelectionElements(const THTMLDocument &page);
// Whether the element's first attribute, A to Z lower-cased, is "from" / "to".
bool MatchesSourceList(const TDOMElement &element);
bool MatchesTargetList(const TDOMElement &element);

// A Currency entry's text: the text content of the child node it keeps.
QString EntryText(const TDOMNode &node);
// The value of the node's first attribute; none for a node without any.
std::optional<QString> CurrencyCode(const TDOMNode &node);

// The text that a result page gives the result box: the sixth "div", after
// its first "=", trimmed of bytes 0 to 32 at both ends; a surrogate without
// its pair is U+FFFD. None when the page has fewer than six divs. A page the
// reader cannot read throws EDOMError.
std::optional<QString> ResultText(QByteArrayView body);

}  // namespace tavolen
