#pragma once
// How the values of the settings store are read and written. Every value is
// text; the store may hold what another instance or the user left there, so
// every reader copes with any text and never overflows.

#include <QString>

#include <optional>

namespace text {

// The value of the leading number of a text (spaces before it allowed, a sign,
// digits, a fraction, an exponent); 0 when the text does not begin with a number.
double leadingNumber(const QString& text);

// Rounded to the nearest whole number, a half to the even neighbour; nullopt
// when the result does not fit the 16-bit or 32-bit signed range.
std::optional<qint16> toInt16(double value);
std::optional<qint32> toInt32(double value);

// Shorthands for the whole-number fields: the leading number, rounded, or
// `fallback` when it does not fit the field.
qint16 readInt16(const QString& text, qint16 fallback);
qint32 readInt32(const QString& text, qint32 fallback);

// A number that makes up the whole text (surrounding spaces allowed).
std::optional<double> wholeNumber(const QString& text);

// "True"/"False" in any letter case, or a number (non-zero is true); nullopt otherwise.
std::optional<bool> readBoolean(const QString& text);

// Numbers as decimal text: 2250, 10.5, -1.
QString numberText(double value);
inline QString booleanText(bool value) { return value ? QStringLiteral("True") : QStringLiteral("False"); }

}  // namespace text
