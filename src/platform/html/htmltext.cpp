#include "platform/html/htmltext.h"

#include <cstdint>
#include <cstring>
#include <optional>

#include "platform/html/codepage.h"
#include "platform/html/htmlentities.h"

namespace tavolen {

namespace {

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
inline bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool IsReferenceChar(char c) { return IsLetter(c) || IsDigit(c) || c == '#'; }

inline int HexValue(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code unit of a numeric reference's name ("#233", "#xE9"): the number
// modulo 65536, none when a character is not a digit of its base.
std::optional<char16_t> NumericReference(QByteArrayView name) {
  const bool hex = name.size() >= 2 && (name[1] == 'x' || name[1] == 'X');
  const QByteArrayView digits = name.sliced(hex ? 2 : 1);
  if (digits.isEmpty()) return std::nullopt;
  char16_t value = 0;  // wraps: only the number modulo 65536 is kept
  for (char c : digits) {
    const int digit = hex ? HexValue(c) : (IsDigit(c) ? c - '0' : -1);
    if (digit < 0) return std::nullopt;
    value = char16_t(value * (hex ? 16 : 10) + digit);
  }
  return value;
}

std::optional<char16_t> Reference(QByteArrayView name) {
  if (name[0] == '#') return NumericReference(name);
  return FindHTMLEntity(name);
}

}  // namespace

qsizetype HTMLTextBound(QByteArrayView raw, bool references) {
  const qsizetype bound = FromCodePageBound(raw.size());
  if (!references) return bound;
  // A reference that gives nothing may gain the ";" it did not have: one
  // unit for at least two bytes ("&" and a name). Short runs take that bound
  // as it is; long ones count their "&" so as to reserve no more than needed.
  if (raw.size() <= 4096) return bound + raw.size() / 2 + 1;
  qsizetype ampersands = 0;
  const char *p = raw.data(), *end = p + raw.size();
  while ((p = static_cast<const char *>(std::memchr(p, '&', std::size_t(end - p))))) {
    ++ampersands;
    ++p;
  }
  return bound + ampersands;
}

QChar *DecodeHTMLText(QChar *out, QByteArrayView raw, bool references) {
  // Script and style text: references in it are left as written, by design.
  if (!references) return AppendFromCodePage(out, raw);
  const char *p = raw.data(), *end = p + raw.size();
  while (p < end) {
    // ASCII without "&", eight bytes at a time: widened as it stands.
    while (end - p >= 8) {
      std::uint64_t word;
      std::memcpy(&word, p, 8);
      const std::uint64_t amp = word ^ 0x2626262626262626ull;  // zero bytes where "&" was
      if ((word | ((amp - 0x0101010101010101ull) & ~amp)) & 0x8080808080808080ull) break;
      for (int i = 0; i < 8; ++i) out[i] = QChar(char16_t(std::uint8_t(p[i])));
      out += 8;
      p += 8;
    }
    if (p == end) break;
    if (*p != '&') {
      if (std::uint8_t(*p) < 0x80) {
        *out++ = QChar(char16_t(std::uint8_t(*p++)));
        continue;
      }
      // Other bytes up to the next "&" go through the code page as one piece.
      const char *amp = static_cast<const char *>(std::memchr(p, '&', std::size_t(end - p)));
      const char *stop = amp ? amp : end;
      out = AppendFromCodePage(out, QByteArrayView(p, stop - p));
      p = stop;
      continue;
    }
    const char *amp = p;
    const char *nameEnd = amp + 1;
    while (nameEnd < end && IsReferenceChar(*nameEnd)) ++nameEnd;
    const QByteArrayView name(amp + 1, nameEnd - (amp + 1));
    if (name.isEmpty()) {
      // An "&" not followed by a letter, digit or "#" stays "&", by design.
      *out++ = QLatin1Char('&');
      p = amp + 1;
      continue;
    }
    const bool semicolon = nameEnd < end && *nameEnd == ';';
    p = nameEnd + (semicolon ? 1 : 0);
    if (const std::optional<char16_t> code = Reference(name)) {
      *out++ = QChar(*code);
    } else {
      *out++ = QLatin1Char('&');
      for (char c : name) *out++ = QLatin1Char(c);
      *out++ = QLatin1Char(';');
    }
  }
  return out;
}

}  // namespace tavolen
