#include "platform/html/codepage.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

namespace {

// QString::fromStdU16String would drop a leading byte order mark.
QString Text(std::u16string_view units) {
  return QString(reinterpret_cast<const QChar *>(units.data()), qsizetype(units.size()));
}

struct TDecodeCase {
  const char *Name;
  QByteArray Bytes;
  std::u16string Text;
};

TEST(CodePage, DecodesUTF8WithOneReplacementPerInvalidByte) {
  const TDecodeCase cases[] = {
      {"ASCII", "USD = 1", u"USD = 1"},
      {"two-byte", "caf\xC3\xA9", u"caf\u00E9"},
      {"three-byte", "\xE2\x82\xAC", u"\u20AC"},
      {"four-byte gives a surrogate pair", "\xF0\x9F\x98\x80", u"\U0001F600"},
      {"a byte that starts nothing",
       "a\xFF"
       "b",
       u"a\uFFFD"
       u"b"},
      {"a sequence cut short", "\xE2\x82X", u"\uFFFD\uFFFDX"},
      {"cut short at the end", "x\xC3", u"x\uFFFD"},
      {"an overlong form", "\xC0\x80", u"\uFFFD\uFFFD"},
      {"an encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"a byte order mark is a character", "\xEF\xBB\xBFx", u"\uFEFFx"},
      {"a NUL byte", QByteArray("a\0b", 3), std::u16string(u"a\0b", 3)},
  };
  for (const TDecodeCase &c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(tavolen::FromCodePage(c.Bytes), Text(c.Text));
  }
}

TEST(CodePage, EncodesUTF8AndWritesAQuestionMarkForALoneSurrogate) {
  const struct {
    const char *Name;
    std::u16string Text;
    QByteArray Bytes;
  } cases[] = {
      {"ASCII", u"from", "from"},
      {"Latin", u"caf\u00E9", "caf\xC3\xA9"},
      {"a surrogate pair", u"\U0001F600", "\xF0\x9F\x98\x80"},
      {"a lone high surrogate", std::u16string(u"a") + char16_t(0xD800) + u"b", "a?b"},
      {"a lone low surrogate at the end", std::u16string(u"a") + char16_t(0xDC00), "a?"},
      {"U+FFFD", u"\uFFFD", "\xEF\xBF\xBD"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(tavolen::ToCodePage(Text(c.Text)), c.Bytes);
  }
}

// Valid UTF-8 goes through the code page and back unchanged, so a currency
// code goes out as the page's own bytes. The decoding agrees with Qt's own
// UTF-8 reading (which alone drops a leading byte order mark) on inputs long
// enough to cross the eight-byte ASCII path, and stays within its bound.
TEST(CodePage, AgreesWithQtAndRoundTripsValidText) {
  QRandomGenerator random(7);
  for (int round = 0; round < 5000; ++round) {
    QByteArray bytes;
    const int size = int(random.bounded(40));
    for (int i = 0; i < size; ++i) {
      // Mostly ASCII, as pages are, with lead, continuation and other bytes.
      const quint32 kind = random.bounded(8);
      bytes.append(char(kind < 5 ? random.bounded(128) : 0x80 + random.bounded(128)));
    }
    const QString text = tavolen::FromCodePage(bytes);
    ASSERT_LE(text.size(), tavolen::FromCodePageBound(bytes.size()));
    if (!bytes.startsWith("\xEF\xBB\xBF")) {
      ASSERT_EQ(text, QString::fromUtf8(bytes)) << bytes.toHex().constData();
    }
    const QByteArray back = tavolen::ToCodePage(text);
    if (!text.contains(QChar(0xFFFD))) {
      ASSERT_EQ(back, bytes) << bytes.toHex().constData();
    }
    ASSERT_EQ(tavolen::FromCodePage(back), text);
  }
}

}  // namespace
