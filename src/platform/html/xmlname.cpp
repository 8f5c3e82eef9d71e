/*
 * Decides whether UTF-16 text is an XML Name: IsXMLName joins surrogate pairs into code points,
 * then tests the first against the start-character ranges and each later one against the
 * name-character ranges, which take in all start characters.
 */
#include "platform/html/xmlname.h"

namespace tavolen {

namespace {

bool IsNameStartChar(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == ':' || c == '_';
  return (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) ||
         (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) ||
         (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
         (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) ||
         (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0xEFFFF);
}

bool IsNameChar(char32_t c) {
  if (IsNameStartChar(c)) return true;
  return c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
         (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

}  // namespace

bool IsXMLName(QStringView name) {
  if (name.isEmpty()) return false;
  const qsizetype size = name.size();
  for (qsizetype i = 0; i < size; ++i) {
    // Taken before a surrogate pair advances i, so a pair at the start is still tested as the
    // first character.
    const bool first = i == 0;
    char32_t c = name[i].unicode();
    if (QChar::isHighSurrogate(c)) {
      if (i + 1 == size || !name[i + 1].isLowSurrogate()) return false;
      // For example D800 DC00 gives 0x10000, which lies in the start ranges.
      c = QChar::surrogateToUcs4(name[i].unicode(), name[i + 1].unicode());
      ++i;
    } else if (QChar::isLowSurrogate(c)) {
      // A low surrogate reached here has no high one before it.
      return false;
    }
    if (!(first ? IsNameStartChar(c) : IsNameChar(c))) return false;
  }
  return true;
}

}  // namespace tavolen
