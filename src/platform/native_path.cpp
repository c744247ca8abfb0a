#include "platform/native_path.h"

#include "text/codepage.h"

#include <QStringList>

namespace platform {
namespace {

constexpr char16_t kEscapeBase = 0xDC00;  // U+DC80..U+DCFF stand for the bytes 0x80..0xFF

// A lone low surrogate in that range; one that follows a high surrogate is half of a
// character beyond U+FFFF.
bool isEscapeAt(const QString& s, qsizetype i) {
    const char16_t c = s[i].unicode();
    return c >= 0xDC80 && c <= 0xDCFF && !(i > 0 && s[i - 1].isHighSurrogate());
}

bool hasEscape(const QString& s) {
    for (qsizetype i = 0; i < s.size(); ++i)
        if (isEscapeAt(s, i)) return true;
    return false;
}

// The length of the well-formed UTF-8 sequence at `i`, or 0.
int utf8Length(const QByteArray& bytes, qsizetype i) {
    const auto at = [&](qsizetype k) { return static_cast<unsigned char>(bytes[k]); };
    const unsigned char b = at(i);
    int n;
    char32_t min;
    if (b < 0x80) return 1;
    if (b >= 0xC2 && b <= 0xDF)
        n = 2, min = 0x80;
    else if (b >= 0xE0 && b <= 0xEF)
        n = 3, min = 0x800;
    else if (b >= 0xF0 && b <= 0xF4)
        n = 4, min = 0x10000;
    else
        return 0;
    if (i + n > bytes.size()) return 0;
    char32_t cp = b & (0xFF >> (n + 1));
    for (int k = 1; k < n; ++k) {
        if ((at(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (at(i + k) & 0x3F);
    }
    // Overlong forms, surrogates and what lies past U+10FFFF are no UTF-8.
    if (cp < min || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return 0;
    return n;
}

}  // namespace

QString pathFromNative(const QByteArray& bytes) {
    QString out;
    out.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size();) {
        const int n = utf8Length(bytes, i);
        if (n == 0) {
            out += QChar(char16_t(kEscapeBase + static_cast<unsigned char>(bytes[i])));
            ++i;
        } else {
            out += QString::fromUtf8(bytes.constData() + i, n);
            i += n;
        }
    }
    return out;
}

QByteArray nativePath(const QString& path) {
    QByteArray out;
    out.reserve(path.size());
    qsizetype plain = 0;  // the start of the text not yet converted
    for (qsizetype i = 0; i < path.size(); ++i) {
        if (!isEscapeAt(path, i)) continue;
        out += QStringView(path).mid(plain, i - plain).toUtf8();
        out += char(path[i].unicode() - kEscapeBase);
        plain = i + 1;
    }
    out += QStringView(path).mid(plain).toUtf8();
    return out;
}

QString displayPath(const QString& path) {
    QStringList parts = path.split(QLatin1Char('/'));
    for (QString& part : parts) {
        if (!hasEscape(part)) continue;
        const QByteArray bytes = nativePath(part);
        const QString shiftJis = text::fromCodePage(bytes);
        if (!shiftJis.contains(QChar::ReplacementCharacter) && text::toCodePage(shiftJis) == bytes) {
            part = shiftJis;
        } else {
            for (qsizetype i = 0; i < part.size(); ++i)
                if (isEscapeAt(part, i)) part[i] = QChar::ReplacementCharacter;
        }
    }
    return parts.join(QLatin1Char('/'));
}

}  // namespace platform
