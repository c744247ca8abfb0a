// The code page both ways: bytes -> text -> bytes, and text -> bytes -> text with
// the input read as UTF-16 code units (lone surrogates included), as UTF-8 and as
// Latin-1.

#include "fuzz_check.h"

#include "text/codepage.h"

#include <QSet>

#include <cstdint>

using namespace text;

namespace {

bool leadByte(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// Every character some one- or two-byte sequence decodes to: what the code page can hold.
const QSet<char32_t>& holdable() {
    static const QSet<char32_t> set = [] {
        QSet<char32_t> s;
        auto note = [&s](const QByteArray& bytes) {
            const QString t = fromCodePage(bytes);
            const QList<uint> cps = t.toUcs4();
            if (cps.size() == 1 && cps[0] != 0xFFFD) s.insert(cps[0]);
        };
        for (int b = 0; b < 256; ++b) note(QByteArray(1, char(b)));
        for (int lead = 0x81; lead <= 0xFC; ++lead) {
            if (!leadByte(lead)) continue;
            for (int trail = 0; trail < 256; ++trail) note(QByteArray(1, char(lead)) + char(trail));
        }
        return s;
    }();
    return set;
}

// Characters as the editor counts them: a high surrogate followed by a low one is one.
QStringList characters(const QString& t) {
    QStringList out;
    for (qsizetype i = 0; i < t.size();) {
        const qsizetype n = (i + 1 < t.size() && t[i].isHighSurrogate() && t[i + 1].isLowSurrogate()) ? 2 : 1;
        out << t.mid(i, n);
        i += n;
    }
    return out;
}

char32_t codePoint(const QString& ch) {
    return ch.size() == 2 ? QChar::surrogateToUcs4(ch[0], ch[1]) : char32_t(ch[0].unicode());
}

void checkText(const QString& text) {
    const QSet<char32_t>& can = holdable();
    const QByteArray encoded = toCodePage(text);

    QByteArray joined;
    qsizetype at = 0, firstQuestionMark = -1;
    for (const QString& ch : characters(text)) {
        FUZZ_CHECK(characterLength(text, at) == ch.size(),
                   QStringLiteral("at %1 of %2").arg(at).arg(fuzz::shown(text)));
        at += ch.size();

        const QByteArray e = toCodePage(ch);
        if (firstQuestionMark < 0 && e == "?" && ch != QLatin1String("?")) firstQuestionMark = at - ch.size();
        joined += e;
        auto detail = [&] { return fuzz::shown(ch) + QStringLiteral(" -> ") + fuzz::shown(e); };
        FUZZ_CHECK(e.size() == 1 || e.size() == 2, detail());
        if (e.size() == 2) FUZZ_CHECK(leadByte(static_cast<unsigned char>(e[0])), detail());
        // Every character below 0x80 is its own byte, control codes included.
        if (codePoint(ch) < 0x80) FUZZ_CHECK(e == QByteArray(1, char(codePoint(ch))), detail());
        const bool held = can.contains(codePoint(ch));
        // A character the code page holds is written as itself, never as "?".
        if (e == "?" && ch != QLatin1String("?")) FUZZ_CHECK(!held, detail());
        if (held) FUZZ_CHECK(fromCodePage(e) == ch, detail());

        // The character's code is its bytes, "?" for one the code page cannot hold.
        qint16 code;
        if (e.size() == 2)
            code = qint16((static_cast<unsigned char>(e[0]) << 8) | static_cast<unsigned char>(e[1]));
        else
            code = qint16(static_cast<unsigned char>(e[0]));
        FUZZ_CHECK(characterCode(ch) == code, detail() + QStringLiteral(" code %1").arg(characterCode(ch)));
        FUZZ_CHECK((code < 0) == (e.size() == 2), detail());
    }
    FUZZ_CHECK(encoded == joined, fuzz::shown(text) + QStringLiteral(" -> ") + fuzz::shown(encoded) +
                                      QStringLiteral(" but per character ") + fuzz::shown(joined));
    // A save asks about the first character that became "?".
    FUZZ_CHECK(encodeToCodePage(text).firstUnencodable == firstQuestionMark,
               fuzz::shown(text) + QStringLiteral(" first ? at %1, reported %2")
                                       .arg(firstQuestionMark)
                                       .arg(encodeToCodePage(text).firstUnencodable));
    // Saving what was read back in gives the same file again.
    FUZZ_CHECK(toCodePage(fromCodePage(encoded)) == encoded, fuzz::shown(text));
}

void checkBytes(const QByteArray& bytes) {
    const QSet<char32_t>& can = holdable();
    const QString text = fromCodePage(bytes);
    FUZZ_CHECK(bytes.isEmpty() == text.isEmpty(), fuzz::shown(bytes));
    const QList<uint> cps = text.toUcs4();
    FUZZ_CHECK(cps.size() <= bytes.size(), fuzz::shown(bytes));
    // Bytes below 0x80 stand for themselves.
    for (qsizetype i = 0, t = 0; i < bytes.size() && t < text.size(); ++i, ++t) {
        const unsigned char b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80)
            FUZZ_CHECK(text[t] == QChar(b), fuzz::shown(bytes) + QStringLiteral(" at byte %1").arg(i));
        else
            break;  // past the first non-ASCII byte, positions no longer line up
    }
    for (uint cp : cps)
        if (cp != 0xFFFD)
            FUZZ_CHECK(can.contains(cp), fuzz::shown(bytes) + QStringLiteral(" gave U+%1").arg(cp, 0, 16));
    if (!text.contains(QChar(0xFFFD))) {
        const QByteArray again = toCodePage(text);
        FUZZ_CHECK(fromCodePage(again) == text, fuzz::shown(bytes) + QStringLiteral(" -> ") + fuzz::shown(again));
    }
    checkText(text);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    holdable();
    FUZZ_CHECK(characterCode(QString()) == 0, QString());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    checkBytes(bytes);

    QString units(qsizetype(size / 2), Qt::Uninitialized);
    for (size_t i = 0; i + 1 < size; i += 2) units[qsizetype(i / 2)] = QChar(char16_t(data[i] | (data[i + 1] << 8)));
    checkText(units);
    checkText(QString::fromUtf8(bytes));
    checkText(QString::fromLatin1(bytes));
    return 0;
}
