/*
 * Checks how typed amount text becomes a number and how a number becomes request text.
 * StrToFloatDef parses text under the given decimal and thousands separators and returns the
 * default for any text it refuses. FloatToStrGeneral writes a double using the decimal separator
 * of its settings. The Sent helper chains the two the way a conversion request does, so the table
 * cases show end to end which texts reach the request and in what form. Further cases cover the
 * length limit, the edges of the double range, identical separators and the separators taken from
 * the system locale.
 */
#include "amount/amount.h"

#include <QLocale>
#include <QString>
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <optional>

namespace {

// A decimal point with comma grouping. Sent also uses it to write every request text, whatever the
// typing format was.
constexpr TFormatSettings kPoint{u'.', u','};
// The same two characters with their roles swapped, so each text that works under kPoint is
// refused here.
constexpr TFormatSettings kComma{u',', u'.'};
// A decimal comma with a non-breaking space (U+00A0) as the thousands separator.
constexpr TFormatSettings kCommaNbsp{u',', QChar(0x00A0)};

// What goes into the request for a typed text: the Amount text when the
// amount is above 0, nothing otherwise (-1 is the window's default).
std::optional<QString> Sent(const QString &text, const TFormatSettings &fs) {
  // With -1 as the default, refused text lands in the same branch below as zero and negative
  // values.
  const double amount = tavolen::StrToFloatDef(text, -1, fs);
  // Written as !(amount > 0), so a NaN and -0 are refused as well as negative values.
  if (!(amount > 0)) return std::nullopt;
  // The text is written again with kPoint, so "1,5" typed under kComma goes out as "1.5".
  return tavolen::FloatToStrGeneral(amount, kPoint);
}

// Turns the optional into readable text, so a failed EXPECT_EQ prints "nothing" or "sent as X".
std::string Show(const std::optional<QString> &s) {
  return s ? "sent as " + s->toStdString() : "nothing";
}

// One table row: the typed text and the expected request text, or nullptr when nothing should be
// sent.
struct SentCase {
  const char16_t *text;
  const char *sent;  // nullptr: no conversion
};

void ExpectSent(const SentCase &c, const TFormatSettings &fs) {
  const QString text = QString::fromUtf16(c.text);
  // The loop puts every case through one EXPECT, so the trace names the text that failed.
  SCOPED_TRACE("text \"" + text.toStdString() + "\"");
  const std::optional<QString> expected =
      c.sent ? std::optional<QString>(QString::fromLatin1(c.sent)) : std::nullopt;
  EXPECT_EQ(Show(Sent(text, fs)), Show(expected));
}

// At most 15 significant digits are kept, so "0.6666666666666666" rounds to ...667. Below 1e-5 and
// from 1e15 up the exponent form is used: "0.0000015" gives "1.5E-6", and "999999999999999.9"
// rounds up to "1E15".
TEST(AmountText, ExamplesForAPointUser) {
  const SentCase cases[] = {
      {u"1", "1"},
      {u"2.50", "2.5"},
      {u".5", "0.5"},
      {u"007", "7"},
      {u"1000000", "1000000"},
      {u"0.3333333333333333", "0.333333333333333"},
      {u"0.6666666666666666", "0.666666666666667"},
      {u"0.00001", "0.00001"},
      {u"0.0000015", "1.5E-6"},
      {u"0.0000001", "1E-7"},
      {u"100000000000000", "100000000000000"},
      {u"1000000000000000", "1E15"},
      {u"999999999999999.9", "1E15"},
      {u"123456789012345678", "1.23456789012346E17"},
  };
  for (const SentCase &c : cases) ExpectSent(c, kPoint);
}

TEST(AmountText, TheSameTextsUnderDifferentNumberFormats) {
  struct Case {
    TFormatSettings fs;
    const char16_t *text;
    const char *sent;
  };
  // The other format's decimal separator is refused, not read another way. Thousands separators
  // are refused too: "1,000" under kPoint and "1.5" under kComma.
  const Case cases[] = {
      {kPoint, u"1.5", "1.5"},       {kPoint, u"1,5", nullptr},   {kPoint, u"1,000", nullptr},
      {kComma, u"1,5", "1.5"},       {kComma, u"1.5", nullptr},   {kComma, u"1,5,5", nullptr},
      {kCommaNbsp, u"1.5", nullptr}, {kCommaNbsp, u"1,5", "1.5"},
  };
  for (const Case &c : cases) {
    // The thousands separator is printed as four hex digits, so a non-breaking space shows up in
    // the trace.
    SCOPED_TRACE(QStringLiteral("decimal '%1' thousands U+%2")
                     .arg(c.fs.DecimalSeparator)
                     .arg(c.fs.ThousandSeparator.unicode(), 4, 16, QLatin1Char('0'))
                     .toStdString());
    ExpectSent({c.text, c.sent}, c.fs);
  }
}

TEST(AmountText, EdgeTextsThatMatter) {
  // 254 spaces and a digit make 255 units, the longest text accepted; leading blanks count toward
  // the limit. digits256 is one unit longer and is refused, even though its value is just 7.
  const QString blank255 = QString(254, u' ') + u'7';
  const QString digits256 = QString(255, u'0') + u'7';
  // Leading spaces and tabs are skipped, but a leading newline and any trailing blank are refused.
  // An exponent needs digits. Hex, inf, nan and a non-ASCII digit are refused.
  const SentCase cases[] = {
      {u"0", nullptr},
      {u"-5", nullptr},
      {u"-0", nullptr},
      {u"+", nullptr},
      {u".", nullptr},
      {u"", nullptr},
      {u" 12", "12"},
      {u"\t 12", "12"},
      {u"12 ", nullptr},
      {u"1e3", "1000"},
      {u"+1E+3", "1000"},
      {u"2.5e-1", "0.25"},
      {u"5.", "5"},
      {u"+.5", "0.5"},
      {u"1e", nullptr},
      {u"1e+", nullptr},
      {u"e3", nullptr},
      {u".e3", nullptr},
      {u"1.2.3", nullptr},
      {u"--1", nullptr},
      {u"- 1", nullptr},
      {u"1 2", nullptr},
      {u"0x10", nullptr},
      {u"inf", nullptr},
      {u"nan", nullptr},
      {u"\u0661", nullptr},
      {u"1\u00A0", nullptr},
      {u"\n12", nullptr},
      {u"1e3 ", nullptr},
      {reinterpret_cast<const char16_t *>(blank255.utf16()), "7"},
      {reinterpret_cast<const char16_t *>(digits256.utf16()), nullptr},
  };
  for (const SentCase &c : cases) ExpectSent(c, kPoint);
  // An embedded NUL is a character like any other, not the end of the text.
  EXPECT_EQ(tavolen::StrToFloatDef(QStringView(u"12\0", 3), -1, kPoint), -1);
}

// The limit counts UTF-16 units of the whole text: 255 units parse to 3, and one more leading zero
// gives the default.
TEST(ParseValue, LengthLimitCountsUnits) {
  const QString at = QString(254, u'0') + u'3';
  ASSERT_EQ(at.size(), 255);
  EXPECT_EQ(tavolen::StrToFloatDef(at, -1, kPoint), 3);
  EXPECT_EQ(tavolen::StrToFloatDef(QString(u'0') + at, -1, kPoint), -1);
}

// Overflow gives the default, but underflow gives zero. A huge exponent on a zero mantissa still
// gives 0. In shifted, 0.(248 zeros)1 is 1e-249, and times 1e250 that is 10.
TEST(ParseValue, ValuesAtTheEdgesOfTheDoubleRange) {
  // 42 matches none of the expected values, so a fallback can't pass for a parse.
  const double def = 42;
  struct Case {
    QString text;
    double value;
  };
  // 0.(248 zeros)1e250: the digits and the exponent far from the value's own.
  const QString shifted = QStringLiteral("0.") + QString(248, u'0') + QStringLiteral("1e250");
  ASSERT_EQ(shifted.size(), 255);
  const Case cases[] = {
      {QStringLiteral("1.7976931348623157e308"), DBL_MAX},
      {QStringLiteral("1.7976931348623159e308"), def},  // rounds beyond the largest
      {QStringLiteral("1e309"), def},
      {QStringLiteral("-1e309"), def},
      {QStringLiteral("1e99999999999999999999999"), def},
      {QStringLiteral("1e-400"), 0},
      {QStringLiteral("1e-99999999999999999999999"), 0},
      {QStringLiteral("2e-324"), 0},
      {QStringLiteral("5e-324"), std::numeric_limits<double>::denorm_min()},
      {QStringLiteral("2.2250738585072014e-308"), DBL_MIN},
      {QStringLiteral("0e99999999999"), 0},
      {QStringLiteral("0.0000e-99999999999"), 0},
      {QStringLiteral("00000000000000000000000000000001e-30"), 1e-30},
      {shifted, 10},
      {QStringLiteral("0.1"), 0.1},
      {QStringLiteral("9007199254740993"), 9007199254740992.0},  // ties to even
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    EXPECT_EQ(tavolen::StrToFloatDef(c.text, def, kPoint), c.value);
  }
  // The sign survives on zero and on a negative underflow.
  EXPECT_TRUE(std::signbit(tavolen::StrToFloatDef(u"-0", def, kPoint)));
  EXPECT_TRUE(std::signbit(tavolen::StrToFloatDef(u"-1e-400", def, kPoint)));
  EXPECT_EQ(tavolen::StrToFloatDef(u"-5", def, kPoint), -5);
}

// When both separators are the same character it acts as the decimal separator, once: a second one
// makes "1,5,5" invalid.
TEST(ParseValue, SameSeparatorsSkipTheGroupingCheck) {
  const TFormatSettings same{u',', u','};
  EXPECT_EQ(tavolen::StrToFloatDef(u"1,5", -1, same), 1.5);
  EXPECT_EQ(tavolen::StrToFloatDef(u"1,5,5", -1, same), -1);
  const TFormatSettings points{u'.', u'.'};
  EXPECT_EQ(tavolen::StrToFloatDef(u"1.5", -1, points), 1.5);
}

// Negative zero prints as "0". 15 digits turn DBL_MAX into 1.79769313486232E308. Infinities and
// NaN print in upper case.
TEST(GeneralFormat, Values) {
  struct Case {
    double value;
    const char *text;
  };
  const Case cases[] = {
      {2.5, "2.5"},
      {-2.5, "-2.5"},
      {0.0, "0"},
      {-0.0, "0"},
      {1e-5, "0.00001"},
      {-1e-6, "-1E-6"},
      {123456789012345.0, "123456789012345"},
      {99999999999999.99, "100000000000000"},
      {1e100, "1E100"},
      {1.5e-300, "1.5E-300"},
      {DBL_MAX, "1.79769313486232E308"},
      {std::numeric_limits<double>::denorm_min(), "4.94065645841247E-324"},
      {0.1, "0.1"},
      {10.0, "10"},
      {std::numeric_limits<double>::infinity(), "INF"},
      {-std::numeric_limits<double>::infinity(), "-INF"},
      {std::numeric_limits<double>::quiet_NaN(), "NAN"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(tavolen::FloatToStrGeneral(c.value, kPoint), QString::fromLatin1(c.text));
  }
}

// Only the decimal separator is used: 1234567.25 gets no grouping.
TEST(GeneralFormat, UsesTheGivenDecimalSeparatorAndNeverGroups) {
  EXPECT_EQ(tavolen::FloatToStrGeneral(1234567.25, kComma), "1234567,25");
  EXPECT_EQ(tavolen::FloatToStrGeneral(1.5e-7, kComma), "1,5E-7");
}

// Only the first UTF-16 unit of each locale separator is kept; an empty one falls back to '.' or
// ','.
TEST(DefaultFormatSettings, TakesTheFirstUnitOfTheSystemSeparators) {
  const QLocale system = QLocale::system();
  const TFormatSettings fs = tavolen::DefaultFormatSettings();
  const QString dec = system.decimalPoint();
  const QString group = system.groupSeparator();
  EXPECT_EQ(fs.DecimalSeparator, dec.isEmpty() ? QChar(u'.') : dec.at(0));
  EXPECT_EQ(fs.ThousandSeparator, group.isEmpty() ? QChar(u',') : group.at(0));
}

}  // namespace
