#include "platform/html/codepage.h"

#include <QStringDecoder>
#include <cstdint>
#include <cstring>

namespace tavolen {

namespace {

// Stateless, so that every piece is decoded on its own; the BOM is text like
// any other character and must not vanish from the start of a piece.
constexpr auto kDecoderFlags =
    QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom;

}  // namespace

qsizetype FromCodePageBound(qsizetype byteCount) {
  // Every byte gives at most one UTF-16 code unit (four bytes give two).
  return byteCount;
}

QChar *AppendFromCodePage(QChar *out, QByteArrayView bytes) {
  // Most pieces of a page are ASCII, which is its own UTF-16; Qt's decoder
  // takes over from the first byte that is not.
  const char *p = bytes.data(), *end = p + bytes.size();
  while (end - p >= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    if (word & 0x8080808080808080ull) break;
    for (int i = 0; i < 8; ++i) out[i] = QChar(char16_t(std::uint8_t(p[i])));
    out += 8;
    p += 8;
  }
  while (p < end && std::uint8_t(*p) < 0x80) *out++ = QChar(char16_t(std::uint8_t(*p++)));
  if (p == end) return out;
  QStringDecoder decoder(QStringConverter::Utf8, kDecoderFlags);
  return decoder.appendToBuffer(out, QByteArrayView(p, end - p));
}

QString FromCodePage(QByteArrayView bytes) {
  QString text(FromCodePageBound(bytes.size()), Qt::Uninitialized);
  QChar *end = AppendFromCodePage(text.data(), bytes);
  text.truncate(end - text.constData());
  return text;
}

QByteArray ToCodePage(QStringView text) {
  // Qt's encoder writes "?" for a lone surrogate, as the code page asks.
  return text.toUtf8();
}

}  // namespace tavolen
