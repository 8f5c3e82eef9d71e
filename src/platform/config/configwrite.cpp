#include "platform/config/configwrite.h"

#include <pugixml.hpp>
#include <vector>

namespace tavolen {
namespace {

constexpr char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";

// Elements this deep and deeper are written without line breaks or
// indentation, so a deeply nested file does not grow with its depth squared.
constexpr std::size_t kIndentDepth = 8;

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

}  // namespace

// The document as text, in time and space linear in its size. An element
// whose children are all elements or comments puts each on a line of its
// own, indented by two blanks a level, down to kIndentDepth; below that,
// and inside an element that holds text (whose white space counts), nodes
// follow each other as they are.
QByteArray SerializeConfig(const pugi::xml_document &doc) {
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

}  // namespace tavolen
