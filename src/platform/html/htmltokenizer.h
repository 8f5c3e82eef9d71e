#pragma once

#include <QByteArrayView>
#include <cstddef>
#include <vector>

namespace tavolen {

// Tokens point into the page's bytes; the sink decodes what it keeps.
struct THTMLAttributeToken {
  QByteArrayView Name;
  QByteArrayView Value;
  bool WithEquals;  // written as name=value, also with an empty value
};

struct THTMLStartTagToken {
  QByteArrayView Name;
  const THTMLAttributeToken *Attributes;
  std::size_t AttributeCount;
  bool SelfClosing;  // ends with "/>"
};

class THTMLTokenSink {
 public:
  virtual ~THTMLTokenSink() = default;
  // A run of text between two pieces of markup; references are resolved in
  // it unless it is the content of a raw-text element.
  virtual void Text(QByteArrayView raw, bool references) = 0;
  // Returns whether the element's content is raw text up to its end tag.
  virtual bool StartTag(const THTMLStartTagToken &tag) = 0;
  virtual void EndTag(QByteArrayView name) = 0;
  // A comment, declaration, CDATA section or end tag without a name: markup
  // that gives no node but still ends the text run before it.
  virtual void OtherMarkup() = 0;
};

// Splits a page into text runs and tags. It knows no element: whether a
// start tag opens raw text is the sink's answer. Every state scans ahead
// without looking back, so the whole page is read in one pass.
class THTMLTokenizer {
 public:
  enum class TState {
    Data,
    TagOpen,
    TagName,
    BeforeAttributeName,
    AttributeName,
    AfterAttributeName,
    BeforeAttributeValue,
    AttributeValueQuoted,
    AttributeValueUnquoted,
    SelfClosingStartTag,
    EndTagOpen,
    EndTagName,
    MarkupDeclarationOpen,
    Comment,
    CDataSection,
    BogusComment,
    RawText,
    End
  };

  THTMLTokenizer(QByteArrayView page, THTMLTokenSink &sink);
  void Run();

 private:
  TState Data();
  TState TagOpen();
  TState TagName();
  TState BeforeAttributeName();
  TState AttributeName();
  TState AfterAttributeName();
  TState BeforeAttributeValue();
  TState AttributeValueQuoted();
  TState AttributeValueUnquoted();
  TState SelfClosingStartTag();
  TState EndTagOpen();
  TState EndTagName();
  TState MarkupDeclarationOpen();
  TState Comment();
  TState CDataSection();
  TState BogusComment();
  TState RawText();

  TState EmitStartTag();
  void AddAttribute(QByteArrayView value, bool withEquals);
  TState SkipPast(QByteArrayView terminator);

  THTMLTokenSink &FSink;
  const char *FPos;
  const char *const FEnd;
  QByteArrayView FTagName;
  QByteArrayView FAttributeName;
  std::vector<THTMLAttributeToken> FAttributes;
  bool FSelfClosing = false;
  char FQuote = '"';
  QByteArrayView FRawTextName;  // the element whose end tag ends raw text
};

}  // namespace tavolen
