#pragma once

#include <QChar>
#include <QString>
#include <QStringView>

// The two separators of a number format; one UTF-16 unit each.
struct TFormatSettings {
  QChar DecimalSeparator{u'.'};
  QChar ThousandSeparator{u','};
};

namespace tavolen {

// The user's number format: the decimal and group separators of
// QLocale::system(), read once per process on the first call (later changes
// to the regional settings are not seen). A separator of more than one unit
// gives its first unit; a locale without one gives "." or ",".
TFormatSettings DefaultFormatSettings();

// The longest text that can be a number, in UTF-16 units. Every character a
// number may hold is a single unit, so counting units or characters agrees on
// every text that could pass.
inline constexpr qsizetype kMaxNumberTextLength = 255;

// Parses text in the format fs, giving def when it is not a number. A number:
//  1. is at most kMaxNumberTextLength units long;
//  2. does not hold the thousands separator (unless it equals the decimal one);
//  3. does not hold "." when the decimal separator is something else;
//  4. with its first decimal separator read as ".", is: blanks and tabs, an
//     optional sign, digits with at most one point (at least one digit), an
//     optional exponent ("E" or "e", optional sign, at least one digit), and
//     nothing after.
// The value is the nearest double. A value beyond the largest double is not a
// number (def); one too small for a double gives 0 with its sign.
double StrToFloatDef(QStringView text, double def, const TFormatSettings &fs);

// General format with 15 significant digits: fixed notation while the
// decimal exponent of the rounded value lies in -5..14, else d.dddE[-]x;
// trailing zeros and a bare point dropped; no grouping. Uses only
// fs.DecimalSeparator. Zero of either sign gives "0"; NaN and infinities give
// "NAN", "INF" and "-INF".
QString FloatToStrGeneral(double value, const TFormatSettings &fs);

}  // namespace tavolen
