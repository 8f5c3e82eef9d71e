/*
 * Sizes the page storage's blocks from the body length and implements the node accessors, which
 * dispatch on the node kind, an element's text walk and the document's queries over its storage. A
 * document always owns a storage; Clear puts in a new one, dropping the old storage and every node
 * in it at once.
 */
#include "platform/html/htmldocument.h"

#include <algorithm>

#include "platform/html/htmlstorage.h"

namespace tavolen {

namespace {

// A negative value goes to 0 before the cast, since it would otherwise become a huge size_t and
// clamp to high.
std::size_t Clamp(qsizetype value, std::size_t low, std::size_t high) {
  return std::clamp(static_cast<std::size_t>(value < 0 ? 0 : value), low, high);
}

}  // namespace

// Block sizes follow the body: a 65536-byte body gives 256 elements, texts and attributes, 1024
// child pointers and 16384 characters per block; small bodies fall to the lower bounds.
THTMLStorage::THTMLStorage(qsizetype bodySize)
    : Elements(Clamp(bodySize / 256, 64, 4096)),
      Texts(Clamp(bodySize / 256, 64, 4096)),
      Attributes(Clamp(bodySize / 256, 64, 4096)),
      Children(Clamp(bodySize / 64, 256, 16384)),
      Characters(Clamp(bodySize / 4, 1024, 256 * 1024)) {}

}  // namespace tavolen

const TDOMElement *TDOMNode::AsElement() const {
  return IsElement() ? static_cast<const TDOMElement *>(this) : nullptr;
}

const TDOMText *TDOMNode::AsText() const {
  return IsText() ? static_cast<const TDOMText *>(this) : nullptr;
}

// The base has no virtual functions, so each accessor checks the kind and casts to the concrete
// type.
const QString &TDOMNode::NodeName() const {
  return IsElement() ? AsElement()->NodeName() : AsText()->NodeName();
}

int TDOMNode::ChildCount() const { return IsElement() ? AsElement()->ChildCount() : 0; }

const TDOMNode *TDOMNode::Child(int index) const {
  return IsElement() ? AsElement()->Child(index) : nullptr;
}

const TDOMAttributes *TDOMNode::Attributes() const {
  return IsElement() ? AsElement()->Attributes() : nullptr;
}

QString TDOMNode::TextContent() const {
  return IsElement() ? AsElement()->TextContent() : AsText()->TextContent();
}

const QString &TDOMText::NodeName() const {
  static const QString name = QStringLiteral("#text");
  return name;
}

QString TDOMElement::TextContent() const {
  // Most elements hold one run of text, or none, and need no walk.
  if (FChildCount == 0) return QString();
  if (FChildCount == 1)
    if (const TDOMText *text = FChildren[0]->AsText()) return text->TextContent();
  // Depth comes from the page, so the walk keeps its own stack; it runs twice,
  // to size the result and then to fill it.
  struct TFrame {
    const TDOMElement *Element;
    qsizetype Next;
  };
  std::vector<TFrame> stack;
  const auto walk = [&](auto &&visitText) {
    stack.assign(1, {this, 0});
    while (!stack.empty()) {
      TFrame &top = stack.back();
      // A frame whose children are all visited is popped; childless elements are never pushed.
      if (top.Next == top.Element->FChildCount) {
        stack.pop_back();
        continue;
      }
      const TDOMNode *child = top.Element->FChildren[top.Next++];
      if (const TDOMText *text = child->AsText())
        visitText(text->Data());
      else if (child->AsElement()->FChildCount > 0)
        stack.push_back({child->AsElement(), 0});
    }
  };
  qsizetype length = 0;
  walk([&](QStringView text) { length += text.size(); });
  // The first pass gives the exact length, so the second fills it without growing: for
  // <b>ab<i>c</i></b>, length 3, then "abc".
  QString result(length, Qt::Uninitialized);
  QChar *out = result.data();
  walk([&](QStringView text) { out = std::copy(text.begin(), text.end(), out); });
  return result;
}

THTMLDocument::THTMLDocument() : FStorage(std::make_unique<tavolen::THTMLStorage>()) {}

THTMLDocument::~THTMLDocument() = default;

// Scans the whole element arena in allocation order and compares names exactly, so lowerName must
// be lower case as stored.
std::vector<const TDOMElement *> THTMLDocument::GetElementsByTagName(QStringView lowerName) const {
  std::vector<const TDOMElement *> elements;
  FStorage->Elements.ForEach([&](const TDOMElement &element) {
    if (element.NodeName() == lowerName) elements.push_back(&element);
  });
  return elements;
}

int THTMLDocument::ChildCount() const { return static_cast<int>(FStorage->TopCount); }

// Out-of-range indices give nullptr.
const TDOMNode *THTMLDocument::Child(int index) const {
  return index >= 0 && index < FStorage->TopCount ? FStorage->TopChildren[index] : nullptr;
}

qsizetype THTMLDocument::ElementCount() const { return FStorage->ElementCount; }

void THTMLDocument::Clear() { FStorage = std::make_unique<tavolen::THTMLStorage>(); }
