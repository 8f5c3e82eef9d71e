#pragma once

#include <QByteArrayView>
#include <QChar>

namespace tavolen {

// A run of page text through the code page. With `references`, character
// references are resolved as the page model says: the 252 names of HTML 4.01
// and decimal or hexadecimal numbers, each giving one UTF-16 code unit; one
// that gives nothing stays as "&", its name and ";".
qsizetype HTMLTextBound(QByteArrayView raw, bool references);
QChar *DecodeHTMLText(QChar *out, QByteArrayView raw, bool references);

}  // namespace tavolen
