#pragma once

#include <cstdint>
#include <vector>

#include "platform/html/htmldocument.h"
#include "platform/html/htmlelements.h"
#include "platform/html/htmlnames.h"
#include "platform/html/htmltokenizer.h"

namespace tavolen {

class THTMLStorage;

// Builds the page model from tokens: keeps the stack of open elements, ends
// elements by the end rules of HTML 4.01, drops spacing and lays out each
// element's attributes in name order.
//
// Every element's children gather at the end of one list while it is open
// and move to the document when it ends, so no element ever needs a list of
// its own while the page is read, and every step is linear.
class THTMLTreeBuilder final : public THTMLTokenSink {
 public:
  // Empties the document and sizes its storage for a page of bodySize bytes.
  THTMLTreeBuilder(THTMLDocument &document, qsizetype bodySize);

  void Text(QByteArrayView raw, bool references) override;
  bool StartTag(const THTMLStartTagToken &tag) override;  // throws EDOMError
  void EndTag(QByteArrayView name) override;
  void OtherMarkup() override { FAfterEmpty = false; }
  // Ends every element still open and hands the top-level nodes to the
  // document; the document is complete afterwards, also after an error.
  void Finish();

 private:
  struct TOpenElement {
    TDOMElement *Element;
    const THTMLElementInfo *Info;  // nullptr outside HTML 4.01
    int Id;
    std::size_t FirstChild;  // where its children start in FPending
  };
  struct TAttributeSlot {
    THTMLName *Name;
    QByteArrayView Value;
  };

  static THTMLStorage &NewStorage(THTMLDocument &document, qsizetype bodySize);
  bool HoldsText() const;
  void Spacing(QByteArrayView raw);
  void AppendText(QStringView text);
  void CloseTop();
  void SetAttributes(TDOMElement &element, const THTMLStartTagToken &tag);
  QStringView StoreText(QByteArrayView raw, bool references);
  void CountOpen(int id, int delta);

  THTMLStorage &FStorage;
  std::vector<TOpenElement> FOpen;
  std::vector<const TDOMNode *> FPending;
  std::vector<int> FOpenCount;  // open elements per name id, for end tags
  std::vector<TAttributeSlot> FAttributes;
  std::uint64_t FStamp = 0;
  // An empty element was the last piece of markup: it counts as the
  // innermost open element until the next one.
  bool FAfterEmpty = false;
};

}  // namespace tavolen
