/*
 * Holds the fixed HTML 4.01 element table, built entirely at compile time. Each row carries an
 * element's flags and the set of elements allowed inside it, and rows are indexed by id, the enum
 * order, which is alphabetical by name. Content sets are unions of bit sets that mirror the DTD
 * parameter entities. A 512-slot open-addressing table lets FindHTMLElement map a lower-case name
 * to its row with a few word compares: each name is keyed by its bytes packed into two 64-bit
 * words plus its length. HTMLElement and HTMLElementName index the same rows by id.
 */
#include "platform/html/htmlelements.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace tavolen {

namespace {

// clang-format off
enum E : int {
  // The enumerators are the element ids 0 to 90, in the alphabetical order of the lower-case
  // names, which is also the order of kRows. The static_assert below ties the count to
  // kHTMLElementCount, so adding an element means changing both.
  A, Abbr, Acronym, Address, Applet, Area, B, Base, Basefont, Bdo, Big, Blockquote, Body, Br,
  Button, Caption, Center, Cite, Code, Col, Colgroup, Dd, Del, Dfn, Dir, Div, Dl, Dt, Em,
  Fieldset, Font, Form, Frame, Frameset, H1, H2, H3, H4, H5, H6, Head, Hr, Html, I, Iframe, Img,
  Input, Ins, Isindex, Kbd, Label, Legend, Li, Link, Map, Menu, Meta, Noframes, Noscript, Object,
  Ol, Optgroup, Option, P, Param, Pre, Q, S, Samp, Script, Select, Small, Span, Strike, Strong,
  Style, Sub, Sup, Table, Tbody, Td, Textarea, Tfoot, Th, Thead, Title, Tr, Tt, U, Ul, Var,
  ElementCount
};
// clang-format on
static_assert(ElementCount == kHTMLElementCount);

// Add only sets a bit, so a repeated id is harmless.
constexpr TElementSet Set(std::initializer_list<int> ids) {
  TElementSet set;
  for (int id : ids) set.Add(id);
  return set;
}

// The parameter entities of the DTDs.
constexpr TElementSet kNone;
constexpr TElementSet kFontStyle = Set({Tt, I, B, U, S, Strike, Big, Small});
constexpr TElementSet kPhrase = Set({Em, Strong, Dfn, Code, Samp, Kbd, Var, Cite, Abbr, Acronym});
constexpr TElementSet kSpecial =
    Set({A, Img, Applet, Object, Font, Basefont, Br, Script, Map, Q, Sub, Sup, Span, Bdo, Iframe});
constexpr TElementSet kFormCtrl = Set({Input, Select, Textarea, Label, Button});
// A union ORs both words of the sets, so an element listed by two entities is counted once.
constexpr TElementSet kInline = kFontStyle | kPhrase | kSpecial | kFormCtrl;
constexpr TElementSet kBlock = Set(
    {P,  H1,  H2,     H3,       H4,       H5,         H6,   Ul,      Ol, Dir,   Menu,     Pre,
     Dl, Div, Center, Noscript, Noframes, Blockquote, Form, Isindex, Hr, Table, Fieldset, Address});
constexpr TElementSet kFlow = kBlock | kInline;
// BODY's inclusion +(INS|DEL): they may stand anywhere inside the body.
constexpr TElementSet kIns = Set({Ins, Del});
// HEAD takes only these elements.
constexpr TElementSet kHeadContent = Set({Title, Base, Isindex, Script, Style, Meta, Link, Object});
// HTML and BODY are never ended by a start tag: a page that leaves out the
// body's start tag or puts head-only elements into the body keeps them inside.
constexpr TElementSet kAll = [] {
  // The set covers every id, HTML and BODY included.
  TElementSet set;
  for (int id = 0; id < ElementCount; ++id) set.Add(id);
  return set;
}();

// One row as written in the table below; kElements adds the id, which is the row's position.
struct TRow {
  const char *Name;
  bool Empty, EndOptional, HoldsText, RawText;
  TElementSet Content;
};

// Short names that keep the flag columns of the rows aligned.
constexpr bool y = true, n = false;

// Columns: empty, end tag optional, holds text, raw text, content.
// clang-format off
constexpr std::array<TRow, ElementCount> kRows = {{
    {"a", n, n, y, n, kInline | kIns},
    {"abbr", n, n, y, n, kInline | kIns},
    {"acronym", n, n, y, n, kInline | kIns},
    {"address", n, n, y, n, kInline | Set({P}) | kIns},
    {"applet", n, n, y, n, Set({Param}) | kFlow | kIns},
    {"area", y, n, n, n, kNone},
    {"b", n, n, y, n, kInline | kIns},
    {"base", y, n, n, n, kNone},
    {"basefont", y, n, n, n, kNone},
    {"bdo", n, n, y, n, kInline | kIns},
    {"big", n, n, y, n, kInline | kIns},
    {"blockquote", n, n, n, n, kFlow | kIns},
    {"body", n, y, n, n, kAll},
    {"br", y, n, n, n, kNone},
    {"button", n, n, y, n, kFlow | kIns},
    {"caption", n, n, y, n, kInline | kIns},
    {"center", n, n, n, n, kFlow | kIns},
    {"cite", n, n, y, n, kInline | kIns},
    {"code", n, n, y, n, kInline | kIns},
    {"col", y, n, n, n, kNone},
    {"colgroup", n, y, n, n, Set({Col}) | kIns},
    {"dd", n, y, y, n, kFlow | kIns},
    {"del", n, n, n, n, kFlow | kIns},
    {"dfn", n, n, y, n, kInline | kIns},
    {"dir", n, n, n, n, Set({Li}) | kIns},
    {"div", n, n, y, n, kFlow | kIns},
    {"dl", n, n, n, n, Set({Dt, Dd}) | kIns},
    {"dt", n, y, y, n, kInline | kIns},
    {"em", n, n, y, n, kInline | kIns},
    {"fieldset", n, n, y, n, Set({Legend}) | kFlow | kIns},
    {"font", n, n, y, n, kInline | kIns},
    {"form", n, n, n, n, kFlow | kIns},
    {"frame", y, n, n, n, kNone},
    {"frameset", n, n, y, n, Set({Frameset, Frame, Noframes})},
    {"h1", n, n, y, n, kInline | kIns},
    {"h2", n, n, y, n, kInline | kIns},
    {"h3", n, n, y, n, kInline | kIns},
    {"h4", n, n, y, n, kInline | kIns},
    {"h5", n, n, y, n, kInline | kIns},
    {"h6", n, n, y, n, kInline | kIns},
    {"head", n, y, n, n, kHeadContent},
    {"hr", y, n, n, n, kNone},
    {"html", n, y, n, n, kAll},
    {"i", n, n, y, n, kInline | kIns},
    {"iframe", n, n, n, n, kFlow | kIns},
    {"img", y, n, n, n, kNone},
    {"input", y, n, n, n, kNone},
    {"ins", n, n, n, n, kFlow | kIns},
    {"isindex", y, n, n, n, kNone},
    {"kbd", n, n, y, n, kInline | kIns},
    {"label", n, n, y, n, kInline | kIns},
    {"legend", n, n, y, n, kInline | kIns},
    {"li", n, y, y, n, kFlow | kIns},
    {"link", y, n, n, n, kNone},
    {"map", n, n, n, n, kBlock | Set({Area}) | kIns},
    {"menu", n, n, n, n, Set({Li}) | kIns},
    {"meta", y, n, n, n, kNone},
    {"noframes", n, n, y, n, kFlow | kIns},
    {"noscript", n, n, y, n, kFlow | kIns},
    {"object", n, n, y, n, Set({Param}) | kFlow | kIns},
    {"ol", n, n, n, n, Set({Li}) | kIns},
    {"optgroup", n, n, y, n, Set({Option}) | kIns},
    {"option", n, y, y, n, kIns},
    {"p", n, y, y, n, kInline | kIns},
    {"param", y, n, n, n, kNone},
    {"pre", n, n, y, n, kInline | kIns},
    {"q", n, n, y, n, kInline | kIns},
    {"s", n, n, y, n, kInline | kIns},
    {"samp", n, n, y, n, kInline | kIns},
    {"script", n, n, y, y, kNone},
    {"select", n, n, n, n, Set({Optgroup, Option}) | kIns},
    {"small", n, n, y, n, kInline | kIns},
    {"span", n, n, y, n, kInline | kIns},
    {"strike", n, n, y, n, kInline | kIns},
    {"strong", n, n, y, n, kInline | kIns},
    {"style", n, n, y, y, kNone},
    {"sub", n, n, y, n, kInline | kIns},
    {"sup", n, n, y, n, kInline | kIns},
    {"table", n, n, n, n, Set({Caption, Col, Colgroup, Thead, Tfoot, Tbody, Tr}) | kIns},
    {"tbody", n, y, n, n, Set({Tr}) | kIns},
    {"td", n, y, y, n, kFlow | kIns},
    {"textarea", n, n, y, n, kIns},
    {"tfoot", n, y, n, n, Set({Tr}) | kIns},
    {"th", n, y, y, n, kFlow | kIns},
    {"thead", n, y, n, n, Set({Tr}) | kIns},
    {"title", n, n, y, n, kNone},
    {"tr", n, y, n, n, Set({Th, Td}) | kIns},
    {"tt", n, n, y, n, kInline | kIns},
    {"u", n, n, y, n, kInline | kIns},
    {"ul", n, n, n, n, Set({Li}) | kIns},
    {"var", n, n, y, n, kInline | kIns},
}};
// clang-format on

constexpr std::array<THTMLElementInfo, ElementCount> kElements = [] {
  // Each row is copied and stamped with its index, so kElements[id].Id == id for every entry.
  std::array<THTMLElementInfo, ElementCount> elements{};
  for (int id = 0; id < ElementCount; ++id) {
    const TRow &row = kRows[id];
    elements[id] = {row.Name,      id,          row.Empty,  row.EndOptional,
                    row.HoldsText, row.RawText, row.Content};
  }
  return elements;
}();

// Requires each name to be strictly greater than the one before, byte by byte. Rows out of order
// or duplicated therefore fail the build instead of misnumbering elements.
constexpr bool RowsAreSorted() {
  for (int id = 1; id < ElementCount; ++id) {
    const char *a = kRows[id - 1].Name, *b = kRows[id].Name;
    while (*a && *a == *b) ++a, ++b;
    // When one name is a prefix of the next, its terminating zero is compared. For "b" then
    // "base", 0 is compared with 'a' and the pair passes. Equal names reach two zeros and fail
    // because of ">=".
    if (static_cast<unsigned char>(*a) >= static_cast<unsigned char>(*b)) return false;
  }
  return true;
}
static_assert(RowsAreSorted(), "the rows must follow the enum, in name order");

// No element name is longer, so FindHTMLElement rejects longer input without hashing it.
constexpr std::size_t kMaxNameLength = 10;  // "blockquote"
// 512 slots for 91 names keeps the table under a fifth full, so probes are short and a free slot
// always exists.
constexpr int kSlotBits = 9;
constexpr unsigned kSlots = 1u << kSlotBits;

// A name packed into two words (bytes 0 to 7, then 8 and 9), so that a probe
// of the table compares words instead of bytes.
struct TKey {
  // Size is part of the key, so names that differ only in length never compare equal.
  std::uint64_t Low = 0, High = 0;
  std::size_t Size = 0;
  constexpr bool operator==(const TKey &) const = default;
};

// Packs byte i at bit 8*i of Low, or of High from the ninth byte on. For "head", Low = 'h' |
// 'e'<<8 | 'a'<<16 | 'd'<<24, High = 0 and Size = 4.
constexpr TKey Key(const char *name, std::size_t size) {
  TKey key;
  key.Size = size;
  for (std::size_t i = 0; i < size; ++i) {
    // Going through unsigned char keeps a byte above 0x7F from sign-extending into the
    // neighbouring bytes.
    const std::uint64_t byte = static_cast<unsigned char>(name[i]);
    if (i < 8)
      key.Low |= byte << (8 * i);
    else
      key.High |= byte << (8 * (i - 8));
  }
  return key;
}

// Folds High into Low, multiplies, and keeps the top kSlotBits bits of the product, which depend
// on every bit of the folded key. The result lies in 0 to 511.
constexpr unsigned Slot(const TKey &key) {
  const std::uint64_t mixed =
      (key.Low ^ (key.High * 0xFF51AFD7ED558CCDull)) * 0x9E3779B97F4A7C15ull;
  return unsigned(mixed >> (64 - kSlotBits));
}

// Open addressing over the names; -1 marks a free slot.
constexpr std::array<signed char, kSlots> kSlotsTable = [] {
  std::array<signed char, kSlots> table{};
  // The braces zero-fill the table, and 0 is a valid id, so every slot must first be marked free.
  for (auto &slot : table) slot = -1;
  for (int id = 0; id < ElementCount; ++id) {
    const std::string_view name = kRows[id].Name;
    unsigned h = Slot(Key(name.data(), name.size()));
    while (table[h] >= 0) h = (h + 1) & (kSlots - 1);
    // Ids reach at most 90, which fits a signed char and leaves the negative values free.
    table[h] = static_cast<signed char>(id);
  }
  return table;
}();

// Keys are precomputed so that a probe compares words instead of rebuilding each candidate's key
// from its name.
constexpr std::array<TKey, ElementCount> kKeys = [] {
  std::array<TKey, ElementCount> keys{};
  for (int id = 0; id < ElementCount; ++id) {
    const std::string_view name = kRows[id].Name;
    keys[id] = Key(name.data(), name.size());
  }
  return keys;
}();

}  // namespace

// The comparison is exact, so the caller must lower-case first: "DIV" misses while "div" finds its
// row.
const THTMLElementInfo *FindHTMLElement(QByteArrayView lowerName) {
  const auto size = static_cast<std::size_t>(lowerName.size());
  // No element name is empty or longer than kMaxNameLength bytes, so such input misses at once.
  if (size == 0 || size > kMaxNameLength) return nullptr;
  const TKey key = Key(lowerName.data(), size);
  // Follows the same probe sequence as the table's construction. The loop always ends because a
  // free slot is always reached.
  for (unsigned h = Slot(key);; h = (h + 1) & (kSlots - 1)) {
    const int id = kSlotsTable[h];
    // A free slot means no name with this key was ever placed along the probe sequence.
    if (id < 0) return nullptr;
    // Equal keys mean equal length and equal bytes, so no string compare is needed.
    if (kKeys[id] == key) return &kElements[id];
  }
}

// The id must lie in 0 to ElementCount - 1.
const THTMLElementInfo &HTMLElement(int id) { return kElements[id]; }

const QString &HTMLElementName(int id) {
  // Built once, on the first call, from the Latin-1 names; the returned references stay valid for
  // the rest of the program.
  static const std::array<QString, ElementCount> names = [] {
    std::array<QString, ElementCount> result;
    for (int i = 0; i < ElementCount; ++i) result[i] = QString::fromLatin1(kElements[i].Name);
    return result;
  }();
  return names[id];
}

}  // namespace tavolen
