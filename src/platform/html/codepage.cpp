#include "platform/html/codepage.h"

#include <QStringDecoder>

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
  if (bytes.isEmpty()) return out;
  QStringDecoder decoder(QStringConverter::Utf8, kDecoderFlags);
  return decoder.appendToBuffer(out, bytes);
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
