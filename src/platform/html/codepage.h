#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// The system code page at the border to the rate service. Qt on Linux reads
// all 8-bit text as UTF-8 whatever the C locale says, so that is the code page:
// a byte that is no part of a valid UTF-8 sequence becomes U+FFFD (one per
// byte), and a lone surrogate, which UTF-8 cannot write, becomes "?".
namespace tavolen {

QString FromCodePage(QByteArrayView bytes);
QByteArray ToCodePage(QStringView text);

// For readers that decode into storage of their own: the most UTF-16 code
// units that `bytes` can give, and the decoding itself, which writes at `out`
// and returns the end of what it wrote. Each call starts afresh: a sequence
// cut off at the end of `bytes` is invalid, and a byte order mark is kept as
// the character U+FEFF.
qsizetype FromCodePageBound(qsizetype byteCount);
QChar *AppendFromCodePage(QChar *out, QByteArrayView bytes);

}  // namespace tavolen
