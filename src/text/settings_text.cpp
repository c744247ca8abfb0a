/*
 * Turns stored text into numbers and booleans, and numbers back into text, without failing on odd
 * input. The readers share one scanner, numberPrefix: leadingNumber converts the part it accepts,
 * while wholeNumber demands that it cover the whole trimmed text. The integer readers pass the
 * resulting double through roundToInt, which refuses what does not fit.
 */
#include "text/settings_text.h"

#include <QLocale>

#include <cmath>
#include <limits>

namespace text {
namespace {

// ASCII digits only; QChar::isDigit would also let full-width digits through.
bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// Length of the longest prefix of `s` (from `from`) that is a number, or 0.
qsizetype numberPrefix(const QString& s, qsizetype from) {
    qsizetype i = from;
    const qsizetype n = s.size();
    if (i < n && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-'))) ++i;
    qsizetype digits = 0;
    while (i < n && isDigit(s[i])) ++i, ++digits;
    if (i < n && s[i] == QLatin1Char('.')) {
        ++i;
        while (i < n && isDigit(s[i])) ++i, ++digits;
    }
    // "5." and ".5" pass, but "+", "." and "-." hold no digit and are no number.
    if (digits == 0) return 0;
    if (i < n && (s[i] == QLatin1Char('e') || s[i] == QLatin1Char('E'))) {
        qsizetype j = i + 1;
        if (j < n && (s[j] == QLatin1Char('+') || s[j] == QLatin1Char('-'))) ++j;
        qsizetype expDigits = 0;
        while (j < n && isDigit(s[j])) ++j, ++expDigits;
        // The exponent counts only with a digit in it: "2e+" has length 1, "2e+3" length 4.
        if (expDigits > 0) i = j;
    }
    return i - from;
}

qsizetype skipSpaces(const QString& s) {
    qsizetype i = 0;
    while (i < s.size() && (s[i] == QLatin1Char(' ') || s[i] == QLatin1Char('\t'))) ++i;
    return i;
}

template <typename Int>
std::optional<Int> roundToInt(double value) {
    // NaN must go here, because both comparisons in the range test are false for it.
    if (!std::isfinite(value)) return std::nullopt;
    const double r = std::nearbyint(value);  // the default rounding mode sends halves to even
    // Tested after rounding: for 16 bits 32767.4 passes, while 32767.5 becomes 32768 and is
    // refused.
    if (r < double(std::numeric_limits<Int>::min()) || r > double(std::numeric_limits<Int>::max())) return std::nullopt;
    return static_cast<Int>(r);
}

}  // namespace

double leadingNumber(const QString& text) {
    const qsizetype start = skipSpaces(text);
    const qsizetype len = numberPrefix(text, start);
    if (len == 0) return 0;
    bool ok = false;
    const double v = text.mid(start, len).toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0;
}

std::optional<qint16> toInt16(double value) { return roundToInt<qint16>(value); }
std::optional<qint32> toInt32(double value) { return roundToInt<qint32>(value); }

// Text without a number gives 0, not the fallback: "abc" reads as 0, "99999" as the fallback.
qint16 readInt16(const QString& text, qint16 fallback) { return toInt16(leadingNumber(text)).value_or(fallback); }
qint32 readInt32(const QString& text, qint32 fallback) { return toInt32(leadingNumber(text)).value_or(fallback); }

std::optional<double> wholeNumber(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty() || numberPrefix(t, 0) != t.size()) return std::nullopt;
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::optional<bool> readBoolean(const QString& text) {
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) return true;
    if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) return false;
    if (auto v = wholeNumber(t)) return *v != 0;
    return std::nullopt;
}

QString numberText(double value) {
    // The bound keeps the cast in range and turns infinity away; NaN already fails the equality.
    if (value == std::floor(value) && std::fabs(value) < 1e15) return QString::number(static_cast<qint64>(value));
    // The shortest text that reads back as this very value: a size written at the
    // close must come back unchanged at the next start.
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

}  // namespace text
