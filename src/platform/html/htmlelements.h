#pragma once

#include <QByteArrayView>
#include <QString>
#include <cstdint>

// The elements of HTML 4.01 (strict, transitional and frameset together) and
// the properties by which the reader ends them and treats their text.
namespace tavolen {

inline constexpr int kHTMLElementCount = 91;

// A set of HTML 4.01 elements, by their index in the table.
class TElementSet {
 public:
  constexpr TElementSet() = default;
  constexpr bool Has(int id) const { return (FBits[id >> 6] >> (id & 63)) & 1u; }
  constexpr TElementSet &Add(int id) {
    FBits[id >> 6] |= std::uint64_t{1} << (id & 63);
    return *this;
  }
  constexpr TElementSet operator|(const TElementSet &other) const {
    TElementSet set;
    set.FBits[0] = FBits[0] | other.FBits[0];
    set.FBits[1] = FBits[1] | other.FBits[1];
    return set;
  }

 private:
  std::uint64_t FBits[2] = {0, 0};
};

struct THTMLElementInfo {
  const char *Name;     // lower case
  int Id;               // index in the table
  bool Empty;           // never has content: takes no children, has no end tag
  bool EndOptional;     // its end tag may be left out
  bool HoldsText;       // whitespace-only text inside it is text
  bool RawText;         // what stands inside it is text up to its end tag
  TElementSet Content;  // the elements that may stand inside it
};

// The element of that name (lower case ASCII), or nullptr for a name that
// HTML 4.01 does not define.
const THTMLElementInfo *FindHTMLElement(QByteArrayView lowerName);
const THTMLElementInfo &HTMLElement(int id);
// The element's name as the page model gives it; lives for the program's run.
const QString &HTMLElementName(int id);

}  // namespace tavolen
