#include "amount/amount.h"

#include <QLocale>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <system_error>

namespace tavolen {

namespace {

QChar FirstUnit(const QString &text, QChar fallback) {
  return text.isEmpty() ? fallback : text.at(0);
}

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Decimal exponents past these bounds are out of a double's reach whatever
// the digits are (at most kMaxNumberTextLength of them).
constexpr std::int64_t kOverflowExponent = 310;
constexpr std::int64_t kUnderflowExponent = -400;
// Saturation for the written exponent, far beyond both bounds plus the
// digit count, so the sums below cannot overflow.
constexpr std::int64_t kExponentLimit = 1'000'000;

}  // namespace

TFormatSettings DefaultFormatSettings() {
  static const TFormatSettings settings = [] {
    const QLocale locale = QLocale::system();
    TFormatSettings fs;
    fs.DecimalSeparator = FirstUnit(locale.decimalPoint(), u'.');
    fs.ThousandSeparator = FirstUnit(locale.groupSeparator(), u',');
    return fs;
  }();
  return settings;
}

double StrToFloatDef(QStringView text, double def, const TFormatSettings &fs) {
  const qsizetype n = text.size();
  if (n > kMaxNumberTextLength) return def;
  const QChar dec = fs.DecimalSeparator;
  const QChar thou = fs.ThousandSeparator;
  if (thou != dec && text.contains(thou)) return def;
  if (dec != u'.' && text.contains(u'.')) return def;

  std::array<char16_t, kMaxNumberTextLength> s{};
  bool replaced = false;
  for (qsizetype k = 0; k < n; ++k) {
    char16_t c = text[k].unicode();
    if (!replaced && c == dec.unicode()) {
      c = u'.';
      replaced = true;
    }
    s[static_cast<std::size_t>(k)] = c;
  }

  qsizetype i = 0;
  while (i < n && (s[i] == u' ' || s[i] == u'\t')) ++i;
  bool negative = false;
  if (i < n && (s[i] == u'+' || s[i] == u'-')) negative = s[i++] == u'-';

  // The mantissa: digits with at most one point. Only the significant digits
  // are kept, and where the first of them stood.
  std::array<char, kMaxNumberTextLength + 3> digits{};
  qsizetype digitCount = 0;
  qsizetype seen = 0;       // digits read, leading zeros included
  qsizetype intDigits = 0;  // digits before the point
  qsizetype firstPos = 0;   // index among all digits of the first non-zero one
  bool point = false;
  for (; i < n; ++i) {
    const char16_t c = s[i];
    if (IsDigit(c)) {
      if (!point) ++intDigits;
      if (digitCount > 0 || c != u'0') {
        if (digitCount == 0) firstPos = seen;
        digits[static_cast<std::size_t>(digitCount++)] = static_cast<char>(c);
      }
      ++seen;
    } else if (c == u'.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (seen == 0) return def;

  std::int64_t exponent = 0;
  if (i < n && (s[i] == u'E' || s[i] == u'e')) {
    ++i;
    bool expNegative = false;
    if (i < n && (s[i] == u'+' || s[i] == u'-')) expNegative = s[i++] == u'-';
    const qsizetype start = i;
    for (; i < n && IsDigit(s[i]); ++i) {
      if (exponent < kExponentLimit) exponent = exponent * 10 + (s[i] - u'0');
    }
    if (i == start) return def;
    if (expNegative) exponent = -exponent;
  }
  if (i != n) return def;

  const double zero = negative ? -0.0 : 0.0;
  if (digitCount == 0) return zero;

  // Decimal exponent of the first significant digit.
  const std::int64_t lead = static_cast<std::int64_t>(intDigits - 1 - firstPos) + exponent;
  if (lead > kOverflowExponent) return def;
  if (lead < kUnderflowExponent) return zero;
  while (digitCount > 1 && digits[static_cast<std::size_t>(digitCount - 1)] == '0') --digitCount;

  // "d.ddd" then "e" and the exponent: small enough now for the library's
  // correctly rounded conversion.
  std::array<char, kMaxNumberTextLength + 16> buf{};
  char *out = buf.data();
  *out++ = digits[0];
  if (digitCount > 1) {
    *out++ = '.';
    for (qsizetype k = 1; k < digitCount; ++k) *out++ = digits[static_cast<std::size_t>(k)];
  }
  *out++ = 'e';
  out = std::to_chars(out, buf.data() + buf.size(), lead).ptr;
  double value = 0;
  const auto [end, ec] = std::from_chars(buf.data(), out, value, std::chars_format::scientific);
  if (ec == std::errc::result_out_of_range) return lead > 0 ? def : zero;
  if (ec != std::errc() || end != out) return def;
  return negative ? -value : value;
}

QString FloatToStrGeneral(double value, const TFormatSettings &fs) {
  if (std::isnan(value)) return QStringLiteral("NAN");
  if (std::isinf(value)) return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
  if (value == 0) return QStringLiteral("0");

  // Correctly rounded to 15 significant digits: "-d.dddddddddddddde-xxx".
  std::array<char, 40> buf{};
  const auto r =
      std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::scientific, 14);
  const char *p = buf.data();
  QString out;
  if (*p == '-') {
    out += u'-';
    ++p;
  }
  std::array<char, 15> sig{};
  int sigCount = 0;
  for (; p < r.ptr && *p != 'e'; ++p) {
    if (*p != '.') sig[static_cast<std::size_t>(sigCount++)] = *p;
  }
  int exp10 = std::atoi(p + 1);  // to_chars writes e+XX or e-XX
  while (sigCount > 1 && sig[static_cast<std::size_t>(sigCount - 1)] == '0') --sigCount;

  const QChar dec = fs.DecimalSeparator;
  if (exp10 >= -5 && exp10 <= 14) {
    if (exp10 >= 0) {
      for (int k = 0; k <= exp10; ++k) out += QLatin1Char(k < sigCount ? sig[k] : '0');
      if (sigCount > exp10 + 1) {
        out += dec;
        for (int k = exp10 + 1; k < sigCount; ++k) out += QLatin1Char(sig[k]);
      }
    } else {
      out += u'0';
      out += dec;
      for (int k = 0; k < -exp10 - 1; ++k) out += u'0';
      for (int k = 0; k < sigCount; ++k) out += QLatin1Char(sig[k]);
    }
  } else {
    out += QLatin1Char(sig[0]);
    if (sigCount > 1) {
      out += dec;
      for (int k = 1; k < sigCount; ++k) out += QLatin1Char(sig[k]);
    }
    out += u'E';
    if (exp10 < 0) out += u'-';
    out += QString::number(std::abs(exp10));
  }
  return out;
}

}  // namespace tavolen
