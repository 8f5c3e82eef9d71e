/*
 * Renders a tree as one line of text so that a test can compare a whole page model with a single
 * string equality. DumpDocument joins the top-level nodes with commas, and DumpNode recurses
 * through each element's children. Text nodes and attribute values both go through Quote, so a
 * value and a text node are escaped the same way.
 */
#include "htmldump.h"

#include <cstdio>

namespace {

std::string Quote(QStringView text) {
  std::string out = "\"";
  for (QChar c : text) {
    const char16_t u = c.unicode();
    if (u == '\n')
      out += "\\n";
    else if (u == '\r')
      out += "\\r";
    else if (u == '\t')
      out += "\\t";
    else if (u == '"')
      out += "\\\"";
    else if (u < 32) {
      // Eight bytes hold the five characters of the \xNN form plus the terminating NUL; for
      // example, U+0001 is written as \x01.
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\x%02X", unsigned(u));
      out += buffer;
    } else {
      // Any other code unit goes out as its UTF-8 bytes; for example, U+00E9 becomes the two bytes
      // C3 A9.
      out += QString(c).toStdString();
    }
  }
  return out + "\"";
}

}  // namespace

// Recursive: only for the small pages of the tests.
std::string DumpNode(const TDOMNode &node) {
  // A text node is written only as its quoted data, with no name, brackets or parentheses.
  if (const TDOMText *text = node.AsText()) return Quote(text->Data());
  std::string out = node.NodeName().toStdString();
  const TDOMAttributes *attributes = node.Attributes();
  // An element without attributes gets no brackets, so an empty element is written as br and not
  // as br[].
  if (attributes->Count() > 0) {
    out += "[";
    for (int i = 0; i < attributes->Count(); ++i) {
      if (i > 0) out += " ";
      out +=
          attributes->Item(i)->Name().toStdString() + "=" + Quote(attributes->Item(i)->ValueView());
    }
    out += "]";
  }
  // The parentheses appear only when there are children, so <div/> dumps as plain div.
  if (node.ChildCount() > 0) {
    out += "(";
    for (int i = 0; i < node.ChildCount(); ++i) {
      if (i > 0) out += ",";
      out += DumpNode(*node.Child(i));
    }
    out += ")";
  }
  return out;
}

// An empty document gives an empty string, which is what the error cases expect when nothing was
// read before the error.
std::string DumpDocument(const THTMLDocument &document) {
  std::string out;
  for (int i = 0; i < document.ChildCount(); ++i) {
    if (i > 0) out += ",";
    out += DumpNode(*document.Child(i));
  }
  return out;
}
