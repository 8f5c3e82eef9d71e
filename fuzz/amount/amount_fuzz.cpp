// Any text, in any of a few number formats: the parse either refuses it or
// gives the nearest double, and an amount above 0 is written in general
// format that reads back as the amount rounded to 15 digits.
#include "amount/amount.h"

#include <QRegularExpression>
#include <QString>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <system_error>

namespace {

// byte 0: the format (low three bits) and the text's encoding (bit 3:
// UTF-16LE, else UTF-8); the rest is the text.
constexpr std::array<TFormatSettings, 8> kFormats{{
    {u'.', u','},
    {u',', u'.'},
    {u',', QChar(0x00A0)},
    {u'.', u'.'},
    {u',', u','},
    {u'.', u' '},
    {u',', QChar(0x202F)},
    {QChar(0x066B), QChar(0x066C)},
}};

[[noreturn]] void Fail(const char *what) {
  fprintf(stderr, "property broken: %s\n", what);
  std::abort();
}

// The number rules written a second way, as a pattern over the text.
bool IsNumberText(const QString &text, const TFormatSettings &fs) {
  if (text.size() > 255) return false;
  if (fs.ThousandSeparator != fs.DecimalSeparator && text.contains(fs.ThousandSeparator))
    return false;
  if (fs.DecimalSeparator != u'.' && text.contains(u'.')) return false;
  QString t = text;
  const qsizetype at = t.indexOf(fs.DecimalSeparator);
  if (at >= 0) t[at] = u'.';
  static const QRegularExpression number(
      QStringLiteral("\\A[ \\t]*[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?\\z"));
  return number.match(t).hasMatch();
}

// None where the rounding goes past the largest double.
std::optional<double> RoundTo15(double v) {
  std::array<char, 40> buf{};
  const auto r =
      std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::scientific, 14);
  double out = 0;
  if (std::from_chars(buf.data(), r.ptr, out).ec == std::errc::result_out_of_range)
    return std::nullopt;
  return out;
}

void CheckFormatted(double amount) {
  const TFormatSettings point{u'.', u','};
  const QString text = tavolen::FloatToStrGeneral(amount, point);
  static const QRegularExpression fixed(QStringLiteral("\\A[0-9]+(\\.[0-9]*[1-9])?\\z"));
  static const QRegularExpression exponent(
      QStringLiteral("\\A[1-9](\\.[0-9]*[1-9])?E-?[1-9][0-9]*\\z"));
  const bool isFixed = fixed.match(text).hasMatch();
  if (!isFixed && !exponent.match(text).hasMatch()) Fail("Amount text out of form");

  qsizetype significant = 0;
  bool leading = true;
  for (QChar c : text) {
    if (c == u'E') break;
    if (!c.isDigit()) continue;
    if (leading && c == u'0') continue;
    leading = false;
    ++significant;
  }
  // Trailing zeros of the integer part count in fixed notation; the rounded
  // value has at most 15 digits, so anything longer means a wrong rounding.
  const std::optional<double> rounded = RoundTo15(amount);
  const bool inFixedRange = rounded && *rounded >= 1e-5 && *rounded < 1e15;
  if (isFixed != inFixedRange) Fail("fixed notation outside its exponent range or missing");
  if (!isFixed && significant > 15) Fail("more than 15 significant digits");

  // Past the largest double the text is refused, which gives the default.
  if (tavolen::StrToFloatDef(text, -1, point) != rounded.value_or(-1))
    Fail("Amount text reads back wrong");

  QString swapped = text;
  swapped.replace(u'.', u',');
  if (tavolen::FloatToStrGeneral(amount, {u',', u'.'}) != swapped) Fail("separator not used");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  const TFormatSettings &fs = kFormats[data[0] & 7];
  QString text;
  if (data[0] & 8)
    text = QString::fromUtf16(reinterpret_cast<const char16_t *>(data + 1), (size - 1) / 2);
  else
    text = QString::fromUtf8(reinterpret_cast<const char *>(data + 1),
                             static_cast<qsizetype>(size - 1));

  const double def = std::nan("");
  const double value = tavolen::StrToFloatDef(text, def, fs);
  if (!IsNumberText(text, fs)) {
    if (!std::isnan(value)) Fail("a text that is not a number gave a value");
    return 0;
  }

  // The library's own parse of the same number as the reference value.
  std::string ascii;
  bool negative = false;
  QString t = text;
  const qsizetype at = t.indexOf(fs.DecimalSeparator);
  if (at >= 0) t[at] = u'.';
  for (QChar c : t) {
    if (c == u' ' || c == u'\t' || c == u'+') continue;
    if (c == u'-' && ascii.empty()) {
      negative = true;
      continue;
    }
    ascii += static_cast<char>(c.unicode());
  }
  double reference = 0;
  const auto [end, ec] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), reference);
  if (ec == std::errc::result_out_of_range) {
    // Beyond the range: refused; below it: zero.
    if (!std::isnan(value) && value != 0) Fail("out-of-range text gave a value");
  } else {
    if (ec != std::errc() || end != ascii.data() + ascii.size()) Fail("reference refused");
    if (negative) reference = -reference;
    if (value != reference || std::signbit(value) != std::signbit(reference))
      Fail("value differs from the nearest double");
  }

  if (value > 0) CheckFormatted(value);
  return 0;
}
