#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <memory>
#include <stdexcept>
#include <vector>

// The page model: what a response body becomes when it is read as HTML.
// Element names are lower case; an element's attributes stand in name order
// (shorter names first, then by UTF-16 code units); all text is UTF-16. The
// document owns every node, and nodes never own one another, so nothing here
// recurses over the depth of a page.

namespace tavolen {
class THTMLStorage;
class THTMLTreeBuilder;
}  // namespace tavolen

class TDOMElement;
class TDOMText;

// The reading error: a start tag whose name the reader cannot take.
class EDOMError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TDOMAttr {
 public:
  const QString &Name() const { return *FName; }
  QStringView ValueView() const { return QStringView(FValue, FValueSize); }
  QString Value() const { return ValueView().toString(); }

 private:
  friend class tavolen::THTMLTreeBuilder;
  TDOMAttr() = default;
  const QString *FName;
  const QChar *FValue;
  qsizetype FValueSize;
};

// The attributes of one element, in the page model's order.
class TDOMAttributes {
 public:
  int Count() const { return static_cast<int>(FCount); }
  // nullptr outside 0 .. Count()-1.
  const TDOMAttr *Item(int index) const {
    return index >= 0 && index < FCount ? FItems + index : nullptr;
  }

 private:
  friend class tavolen::THTMLTreeBuilder;
  friend class TDOMElement;
  TDOMAttributes() = default;
  const TDOMAttr *FItems;
  qsizetype FCount;
};

class TDOMNode {
 public:
  enum class TNodeKind : unsigned char { Element, Text };

  TNodeKind Kind() const { return FKind; }
  bool IsElement() const { return FKind == TNodeKind::Element; }
  bool IsText() const { return FKind == TNodeKind::Text; }
  const TDOMElement *AsElement() const;  // nullptr for a text node
  const TDOMText *AsText() const;        // nullptr for an element

  // An element's lower-case name; "#text" for a text node.
  const QString &NodeName() const;
  // Direct children; a text node has none. Child() gives nullptr outside
  // 0 .. ChildCount()-1.
  int ChildCount() const;
  const TDOMNode *Child(int index) const;
  // nullptr for a text node; an element's set, possibly empty, otherwise.
  const TDOMAttributes *Attributes() const;
  // A text node's text; for an element, the texts of all text nodes below
  // it, at any depth, in document order.
  QString TextContent() const;

  TDOMNode(const TDOMNode &) = delete;
  TDOMNode &operator=(const TDOMNode &) = delete;

 protected:
  TDOMNode() = default;
  ~TDOMNode() = default;
  TNodeKind FKind;
};

class TDOMElement : public TDOMNode {
 public:
  const QString &NodeName() const { return *FName; }
  int ChildCount() const { return static_cast<int>(FChildCount); }
  const TDOMNode *Child(int index) const {
    return index >= 0 && index < FChildCount ? FChildren[index] : nullptr;
  }
  const TDOMAttributes *Attributes() const { return &FAttributes; }
  QString TextContent() const;

 private:
  friend class tavolen::THTMLTreeBuilder;
  TDOMElement() = default;
  const QString *FName;
  TDOMAttributes FAttributes;
  const TDOMNode *const *FChildren;
  qsizetype FChildCount;
};

class TDOMText : public TDOMNode {
 public:
  const QString &NodeName() const;
  QStringView Data() const { return QStringView(FData, FSize); }
  QString TextContent() const { return Data().toString(); }

 private:
  friend class tavolen::THTMLTreeBuilder;
  TDOMText() = default;
  const QChar *FData;
  qsizetype FSize;
};

class THTMLDocument {
 public:
  THTMLDocument();
  ~THTMLDocument();
  THTMLDocument(const THTMLDocument &) = delete;
  THTMLDocument &operator=(const THTMLDocument &) = delete;

  // Every element of exactly that name, nested ones included, in the order
  // of their start tags.
  std::vector<const TDOMElement *> GetElementsByTagName(QStringView lowerName) const;

  // The nodes that stand outside every element.
  int ChildCount() const;
  const TDOMNode *Child(int index) const;

  qsizetype ElementCount() const;
  void Clear();

 private:
  friend class tavolen::THTMLTreeBuilder;
  std::unique_ptr<tavolen::THTMLStorage> FStorage;
};

// Reads the body into the document, which it first empties. On a start tag
// whose name is empty or not an XML 1.0 name (outside script and style) it
// throws EDOMError ("EDOMError in DOMDocument.CreateElement"); the document
// then keeps what was read up to that tag.
void ReadHTMLFile(THTMLDocument &doc, QByteArrayView body);
