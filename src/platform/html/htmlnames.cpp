/*
 * Interns the element and attribute names of one document. Each distinct text, after optional
 * ASCII lower-casing and decoding to UTF-16, is stored once in a deque. An open-addressing table
 * of indexes into that deque finds a name again by its FNV-1a hash. Intern and Find share Lookup,
 * which adds a missing name or reports it absent. Grow rebuilds the index table from the stored
 * hashes, and new ids continue after the fixed element ids.
 */
#include "platform/html/htmlnames.h"

#include <cstring>

#include "platform/html/codepage.h"
#include "platform/html/htmlelements.h"

namespace tavolen {

namespace {

// The 64-bit FNV-1a offset basis and prime.
constexpr std::uint64_t kFnvOffset = 14695981039346656037ull;
constexpr std::uint64_t kFnvPrime = 1099511628211ull;

inline char ToLowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c; }

}  // namespace

THTMLName &THTMLNameTable::Intern(QByteArrayView bytes, bool lower) {
  return *Lookup(bytes, lower, true);
}

THTMLName *THTMLNameTable::Find(QByteArrayView bytes, bool lower) {
  return Lookup(bytes, lower, false);
}

// Pointers and references returned earlier dangle after this. The next Lookup sees empty slots and
// starts afresh.
void THTMLNameTable::Clear() {
  FNames.clear();
  FSlots.clear();
}

THTMLName *THTMLNameTable::Lookup(QByteArrayView bytes, bool lower, bool add) {
  // Hash and compare by UTF-16 code units; ASCII bytes are their own units,
  // so the common case needs no decoding.
  bool ascii = true;
  const char16_t *units = nullptr;
  qsizetype size = bytes.size();
  std::uint64_t hash = kFnvOffset;
  // For ASCII input each byte equals its UTF-16 unit, so this hash equals the hash of the stored
  // text.
  for (char c : bytes) {
    ascii = ascii && std::uint8_t(c) < 0x80;
    hash = (hash ^ std::uint8_t(lower ? ToLowerAscii(c) : c)) * kFnvPrime;
  }
  // A non-ASCII name is decoded, lower-cased unit by unit and rehashed from the start. The same
  // text then hashes the same however it was spelled in bytes.
  if (!ascii) {
    FScratch.resize(static_cast<std::size_t>(FromCodePageBound(bytes.size())));
    auto *out = reinterpret_cast<QChar *>(FScratch.data());
    size = AppendFromCodePage(out, bytes) - out;
    units = FScratch.data();
    hash = kFnvOffset;
    for (qsizetype i = 0; i < size; ++i) {
      char16_t &u = FScratch[std::size_t(i)];
      if (lower && u >= 'A' && u <= 'Z') u = char16_t(u + ('a' - 'A'));
      hash = (hash ^ u) * kFnvPrime;
    }
  }

  const auto matches = [&](const THTMLName &name) {
    // Hash and length are checked first, so most non-matching entries cost no text compare.
    if (name.Hash != hash || name.Text.size() != size) return false;
    const char16_t *text = reinterpret_cast<const char16_t *>(name.Text.constData());
    if (!ascii) return std::memcmp(text, units, std::size_t(size) * sizeof(char16_t)) == 0;
    for (qsizetype i = 0; i < size; ++i) {
      const char c = lower ? ToLowerAscii(bytes[i]) : bytes[i];
      if (text[i] != char16_t(std::uint8_t(c))) return false;
    }
    return true;
  };

  if (!FSlots.empty()) {
    const std::size_t mask = FSlots.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
      const int index = FSlots[i];
      // Slots are at most half used, so a probe always reaches a free slot, and a free slot means
      // the name is absent.
      if (index < 0) break;
      if (matches(FNames[std::size_t(index)])) return &FNames[std::size_t(index)];
    }
  }
  if (!add) return nullptr;

  // Grows before inserting, so the table stays at most half full. The first name grows it from 0
  // to 64 slots; the 33rd grows it to 128, since 66 > 64.
  if ((FNames.size() + 1) * 2 > FSlots.size()) Grow();
  // A deque keeps references to earlier names valid when a new one is appended.
  THTMLName &name = FNames.emplace_back();
  if (ascii) {
    name.Text.resize(size);
    char16_t *text = reinterpret_cast<char16_t *>(name.Text.data());
    for (qsizetype i = 0; i < size; ++i)
      text[i] = char16_t(std::uint8_t(lower ? ToLowerAscii(bytes[i]) : bytes[i]));
  } else {
    name.Text = QString(reinterpret_cast<const QChar *>(units), size);
  }
  name.Hash = hash;
  // The first name of a document gets 91, just past the fixed element ids.
  name.Id = kHTMLElementCount + static_cast<int>(FNames.size() - 1);
  const std::size_t mask = FSlots.size() - 1;
  std::size_t i = hash & mask;
  while (FSlots[i] >= 0) i = (i + 1) & mask;
  FSlots[i] = static_cast<int>(FNames.size() - 1);
  return &name;
}

void THTMLNameTable::Grow() {
  // Capacities stay powers of two so that masking can replace modulo. Entries are reinserted by
  // their stored hash, without reading their text.
  const std::size_t capacity = FSlots.empty() ? 64 : FSlots.size() * 2;
  FSlots.assign(capacity, -1);
  const std::size_t mask = capacity - 1;
  for (std::size_t index = 0; index < FNames.size(); ++index) {
    std::size_t i = FNames[index].Hash & mask;
    while (FSlots[i] >= 0) i = (i + 1) & mask;
    FSlots[i] = static_cast<int>(index);
  }
}

}  // namespace tavolen
