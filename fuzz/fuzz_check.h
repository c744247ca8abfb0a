#pragma once
// What every fuzz target shares: a broken invariant aborts with one clear line on
// stderr, so libFuzzer records the input as a crash.

#include <QByteArray>
#include <QString>

#include <cstdio>
#include <cstdlib>

namespace fuzz {

[[noreturn]] inline void fail(const char* file, int line, const char* what, const QString& detail) {
    std::fprintf(stderr, "\n*** invariant broken at %s:%d: %s\n", file, line, what);
    if (!detail.isEmpty()) std::fprintf(stderr, "    %s\n", detail.toUtf8().constData());
    std::fflush(stderr);
    std::abort();
}

// Text shown with every non-printable-ASCII code unit escaped, so a report is readable.
inline QString shown(const QString& s) {
    QString out = QStringLiteral("\"");
    for (QChar c : s) {
        const ushort u = c.unicode();
        if (u >= 0x20 && u < 0x7F && u != '"' && u != '\\')
            out += c;
        else
            out += QStringLiteral("\\u%1").arg(u, 4, 16, QLatin1Char('0'));
    }
    return out + QLatin1Char('"');
}
inline QString shown(const QByteArray& b) { return QStringLiteral("hex:") + QString::fromLatin1(b.toHex(' ')); }

}  // namespace fuzz

#define FUZZ_CHECK(cond, detail)                                        \
    do {                                                                \
        if (!(cond)) ::fuzz::fail(__FILE__, __LINE__, #cond, (detail)); \
    } while (0)
