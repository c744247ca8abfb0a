// The readers of the settings store on any text (the input as UTF-8 and as
// Latin-1), against a reference that scans the number itself and leaves the
// value to the C library, and the font-size rule as the window's start-up
// applies it to a stored FontSize.

#include "fuzz_check.h"
#include "fuzz_widgets.h"

#include "app/main_window.h"
#include "support/scripted_services.h"
#include "text/settings_text.h"

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

using namespace text;

namespace {

bool digit(QChar c) { return c.unicode() >= '0' && c.unicode() <= '9'; }

// The length of the number at `from`: sign, digits, fraction, exponent (only
// with digits of its own); 0 when there is no digit before the exponent.
qsizetype scanNumber(const QString& s, qsizetype from) {
    qsizetype i = from, digits = 0;
    auto at = [&](qsizetype k, char c) { return k < s.size() && s[k] == QLatin1Char(c); };
    if (at(i, '+') || at(i, '-')) ++i;
    for (; i < s.size() && digit(s[i]); ++i) ++digits;
    if (at(i, '.'))
        for (++i; i < s.size() && digit(s[i]); ++i) ++digits;
    if (digits == 0) return 0;
    if (at(i, 'e') || at(i, 'E')) {
        qsizetype j = i + 1;
        if (at(j, '+') || at(j, '-')) ++j;
        const qsizetype first = j;
        while (j < s.size() && digit(s[j])) ++j;
        if (j > first) i = j;
    }
    return i - from;
}

// The C library's value of a scanned number, or nullopt when it is out of range
// of a double: too large, or too small to be told from 0.
std::optional<double> valueOf(const QString& number) {
    const QByteArray ascii = number.toLatin1();
    errno = 0;
    const double v = std::strtod(ascii.constData(), nullptr);
    if (!std::isfinite(v) || (v == 0 && errno == ERANGE)) return std::nullopt;
    return v;
}

double refLeading(const QString& t) {
    qsizetype i = 0;
    while (i < t.size() && (t[i] == QLatin1Char(' ') || t[i] == QLatin1Char('\t'))) ++i;
    const qsizetype n = scanNumber(t, i);
    if (n == 0) return 0;
    return valueOf(t.mid(i, n)).value_or(0);
}

std::optional<double> refWhole(const QString& t) {
    const QString s = t.trimmed();
    if (s.isEmpty() || scanNumber(s, 0) != s.size()) return std::nullopt;
    return valueOf(s);
}

// Rounded to the nearest whole number, a half to the even neighbour, if it fits.
template <typename Int>
std::optional<Int> refRound(double v) {
    if (!std::isfinite(v)) return std::nullopt;
    const double below = std::floor(v);
    const double frac = v - below;
    double r = below;
    if (frac > 0.5 || (frac == 0.5 && std::fmod(below, 2.0) != 0)) r = below + 1;
    if (r < double(std::numeric_limits<Int>::min()) || r > double(std::numeric_limits<Int>::max())) return std::nullopt;
    return Int(r);
}

bool same(double a, double b) { return a == b && std::signbit(a) == std::signbit(b); }

// A value read from the store and written back with numberText reads the same again.
void checkWritesBack(double v, const QString& from) {
    const QString text = numberText(v);
    auto detail = [&] {
        return fuzz::shown(from) + QStringLiteral(" read %1, written ").arg(v, 0, 'g', 17) + fuzz::shown(text);
    };
    FUZZ_CHECK(!text.isEmpty(), detail());
    const std::optional<double> back = wholeNumber(text);
    FUZZ_CHECK(back && *back == v, detail());
    FUZZ_CHECK(leadingNumber(text) == v, detail());
}

void checkText(const QString& t, qint32 fallbackA, qint32 fallbackB) {
    auto detail = [&] { return fuzz::shown(t); };

    const double lead = leadingNumber(t);
    FUZZ_CHECK(std::isfinite(lead), detail());
    FUZZ_CHECK(same(lead, refLeading(t)),
               detail() + QStringLiteral(" gave %1, want %2").arg(lead, 0, 'g', 17).arg(refLeading(t), 0, 'g', 17));

    for (qint32 fb : {fallbackA, fallbackB}) {
        const qint16 fb16 = qint16(fb);
        FUZZ_CHECK(readInt16(t, fb16) == refRound<qint16>(lead).value_or(fb16), detail());
        FUZZ_CHECK(readInt32(t, fb) == refRound<qint32>(lead).value_or(fb), detail());
    }
    FUZZ_CHECK(toInt16(lead) == refRound<qint16>(lead), detail());
    FUZZ_CHECK(toInt32(lead) == refRound<qint32>(lead), detail());
    if (const auto i = toInt16(lead)) {
        FUZZ_CHECK(std::fabs(double(*i) - lead) <= 0.5, detail());
        checkWritesBack(*i, t);
        FUZZ_CHECK(readInt16(numberText(*i), qint16(*i + 1)) == *i, detail());
    }
    if (const auto i = toInt32(lead)) {
        FUZZ_CHECK(std::fabs(double(*i) - lead) <= 0.5, detail());
        checkWritesBack(*i, t);
        FUZZ_CHECK(readInt32(numberText(*i), *i ^ 1) == *i, detail());
    }
    checkWritesBack(lead, t);

    const std::optional<double> whole = wholeNumber(t);
    const std::optional<double> wantWhole = refWhole(t);
    FUZZ_CHECK(whole.has_value() == wantWhole.has_value() && (!whole || same(*whole, *wantWhole)), detail());
    if (whole) {
        checkWritesBack(*whole, t);
        qsizetype i = 0;
        while (i < t.size() && t[i].isSpace()) ++i;
        const bool plainSpaces = std::all_of(t.begin(), t.begin() + i,
                                             [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); });
        if (plainSpaces) FUZZ_CHECK(same(lead, *whole), detail());
    }

    std::optional<bool> wantBool;
    const QString trimmed = t.trimmed();
    if (trimmed.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        wantBool = true;
    else if (trimmed.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        wantBool = false;
    else if (wantWhole)
        wantBool = *wantWhole != 0;
    FUZZ_CHECK(readBoolean(t) == wantBool, detail());
    if (wantBool) FUZZ_CHECK(readBoolean(booleanText(*wantBool)) == wantBool, detail());
}

// The window's start-up with this stored FontSize: a whole-text number from 1 to 500
// becomes the size of both views, anything else keeps the size they have, and the
// size written at the close reads back as the same size at the next start.
void checkFontSize(const QString& stored) {
    testing::ScriptedServices services;
    const QString key = testing::ScriptedServices::key(QStringLiteral("KazahanaSoft"), QStringLiteral("Tamayura"),
                                                       QStringLiteral("FontSize"));
    services.settings.insert(key, stored);
    app::MainWindow window(services);
    const double created = window.editor()->view(0)->font().pointSizeF();
    window.start();

    const std::optional<double> v = refWhole(stored);
    const double want = (v && *v >= 1 && *v <= 500) ? *v : created;
    auto detail = [&] {
        return fuzz::shown(stored) + QStringLiteral(" gave %1 and %2, want %3")
                                         .arg(window.editor()->view(0)->font().pointSizeF(), 0, 'g', 17)
                                         .arg(window.editor()->view(1)->font().pointSizeF(), 0, 'g', 17)
                                         .arg(want, 0, 'g', 17);
    };
    FUZZ_CHECK(window.editor()->view(0)->font().pointSizeF() == want, detail());
    FUZZ_CHECK(window.editor()->view(1)->font().pointSizeF() == want, detail());

    window.close();
    const QString written = services.settings.value(key);
    const std::optional<double> again = wholeNumber(written);
    FUZZ_CHECK(again && *again == want, detail() + QStringLiteral(", written ") + fuzz::shown(written));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::startWidgets();
    std::setlocale(LC_NUMERIC, "C");  // the reference's strtod reads "." as the decimal point
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    qint32 fallbackA = -7, fallbackB = 12345;
    if (size >= 4) std::memcpy(&fallbackA, data, 4);
    if (fallbackA == fallbackB) fallbackB = ~fallbackA;
    const QString utf8 = QString::fromUtf8(bytes);
    checkText(utf8, fallbackA, fallbackB);
    checkText(QString::fromLatin1(bytes), fallbackA, fallbackB);

    // A raw double, NaN and infinities included, rounds like any read value.
    if (size >= 8) {
        double raw;
        std::memcpy(&raw, data + size - 8, 8);
        FUZZ_CHECK(toInt16(raw) == refRound<qint16>(raw), QString::number(raw, 'g', 17));
        FUZZ_CHECK(toInt32(raw) == refRound<qint32>(raw), QString::number(raw, 'g', 17));
    }

    checkFontSize(utf8);
    QCoreApplication::processEvents();  // what the window queued, so it does not pile up
    return 0;
}
