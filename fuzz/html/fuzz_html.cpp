// The reader and the rate page rules on arbitrary bytes: nothing may crash,
// leak or trip a sanitizer, and the tree the reader builds must keep the
// page model's promises whatever the page.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/html/codepage.h"
#include "platform/html/htmldocument.h"
#include "platform/html/htmlelements.h"
#include "platform/html/xmlname.h"
#include "protocol/ratepage.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

bool NameBefore(const QString &a, const QString &b) {
  if (a.size() != b.size()) return a.size() < b.size();
  for (qsizetype i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return a[i].unicode() < b[i].unicode();
  return false;
}

bool IsSpacing(QStringView text) {
  for (QChar c : text)
    if (c != u' ' && c != u'\t' && c != u'\r' && c != u'\n') return false;
  return true;
}

bool HoldsText(const TDOMElement &element) {
  const QByteArray name = element.NodeName().toLatin1();
  const tavolen::THTMLElementInfo *info = tavolen::FindHTMLElement(name);
  return !info || info->HoldsText;
}

// Walks the whole tree with its own stack (pages nest as deep as they like).
void CheckTree(const THTMLDocument &page) {
  std::vector<const TDOMNode *> stack;
  for (int i = page.ChildCount() - 1; i >= 0; --i) stack.push_back(page.Child(i));
  qsizetype elements = 0;
  while (!stack.empty()) {
    const TDOMNode *node = stack.back();
    stack.pop_back();
    Check(node != nullptr);
    if (node->IsText()) {
      Check(node->Attributes() == nullptr && node->ChildCount() == 0);
      continue;
    }
    ++elements;
    const TDOMElement &element = *node->AsElement();
    // Element names are lower case XML names; attributes stand in name
    // order, each name once.
    Check(tavolen::IsXMLName(element.NodeName()));
    for (QChar c : element.NodeName()) Check(!(c >= u'A' && c <= u'Z'));
    const TDOMAttributes *attributes = element.Attributes();
    Check(attributes != nullptr && attributes->Item(attributes->Count()) == nullptr);
    for (int i = 1; i < attributes->Count(); ++i)
      Check(NameBefore(attributes->Item(i - 1)->Name(), attributes->Item(i)->Name()));
    Check(element.Child(element.ChildCount()) == nullptr);
    for (int i = element.ChildCount() - 1; i >= 0; --i) {
      const TDOMNode *child = element.Child(i);
      // Spacing never lands in an element that holds no text.
      if (child->IsText() && !HoldsText(element)) Check(!IsSpacing(child->AsText()->Data()));
      stack.push_back(child);
    }
  }
  Check(elements == page.ElementCount());
}

void ApplyListRules(const THTMLDocument &page) {
  const auto selects = tavolen::SelectionElements(page);
  if (selects.size() < 2) return;
  std::optional<QString> codes[2];
  for (int list = 0; list < 2; ++list) {
    const TDOMElement &element = *selects[std::size_t(list)];
    if (!(list == 0 ? tavolen::MatchesSourceList(element) : tavolen::MatchesTargetList(element)))
      continue;
    for (int i = 0; i < element.ChildCount(); ++i) {
      (void)tavolen::EntryText(*element.Child(i));
      if (!codes[list]) codes[list] = tavolen::CurrencyCode(*element.Child(i));
    }
  }
  if (codes[0] && codes[1]) {
    const QByteArray url = tavolen::ConversionURL("h", "1", *codes[0], *codes[1]);
    Check(url.startsWith("http://h/finance/converter?a=1&from="));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const QByteArrayView body(reinterpret_cast<const char *>(data), qsizetype(size));

  THTMLDocument page;
  try {
    ReadHTMLFile(page, body);
  } catch (const EDOMError &) {
    // What was read up to the error stays, and must be a sound tree too.
  }
  CheckTree(page);
  ApplyListRules(page);

  try {
    (void)tavolen::ResultText(body);
  } catch (const EDOMError &) {
  }

  const QString text = tavolen::FromCodePage(body);
  Check(text.size() <= tavolen::FromCodePageBound(body.size()));
  Check(tavolen::FromCodePage(tavolen::ToCodePage(text)) == text);
  return 0;
}
