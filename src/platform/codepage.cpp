#include "platform/codepage.h"

#include <unicode/ucnv.h>

#include <mutex>

namespace platform {
namespace {

// One converter for the run; ICU converters keep state, so calls are serialised.
struct Converter {
    UConverter* conv = nullptr;
    std::mutex lock;
    Converter() {
        UErrorCode err = U_ZERO_ERROR;
        conv = ucnv_open("windows-31j", &err);
        if (U_FAILURE(err)) qFatal("ICU has no windows-31j converter: %s", u_errorName(err));
        err = U_ZERO_ERROR;
        ucnv_setSubstChars(conv, "?", 1, &err);
    }
    ~Converter() { ucnv_close(conv); }
};

Converter& converter() {
    static Converter c;
    return c;
}

}  // namespace

QString fromCodePage(const QByteArray& bytes) {
    if (bytes.isEmpty()) return QString();
    Converter& c = converter();
    std::lock_guard<std::mutex> guard(c.lock);
    ucnv_reset(c.conv);
    QString out(bytes.size() + 1, Qt::Uninitialized);
    UErrorCode err = U_ZERO_ERROR;
    int32_t n = ucnv_toUChars(c.conv, reinterpret_cast<UChar*>(out.data()), out.size(),
                              bytes.constData(), bytes.size(), &err);
    out.truncate(U_FAILURE(err) ? 0 : n);
    return out;
}

QByteArray toCodePage(const QString& text) {
    if (text.isEmpty()) return QByteArray();
    Converter& c = converter();
    std::lock_guard<std::mutex> guard(c.lock);
    ucnv_reset(c.conv);
    QByteArray out(text.size() * 2 + 1, Qt::Uninitialized);
    UErrorCode err = U_ZERO_ERROR;
    int32_t n = ucnv_fromUChars(c.conv, out.data(), out.size(),
                                reinterpret_cast<const UChar*>(text.constData()), text.size(), &err);
    out.truncate(U_FAILURE(err) ? 0 : n);
    return out;
}

CharSpan leadingCodePageChars(const QByteArray& bytes, qint64 maxChars) {
    CharSpan span;
    const qsizetype n = bytes.size();
    while (span.chars < maxChars && span.bytes < n) {
        span.bytes += (isLeadByte(static_cast<unsigned char>(bytes[span.bytes])) && span.bytes + 1 < n) ? 2 : 1;
        ++span.chars;
    }
    return span;
}

qint16 characterCode(const QString& character) {
    if (character.isEmpty()) return 0;
    const QByteArray bytes = toCodePage(character);
    const bool unencodable = bytes == "?" && character != QLatin1String("?");
    if (unencodable) return static_cast<qint16>(0x8148);  // counts as full-width: the code of "？"
    if (bytes.size() >= 2)
        return static_cast<qint16>((static_cast<unsigned char>(bytes[0]) << 8) |
                                   static_cast<unsigned char>(bytes[1]));
    return static_cast<qint16>(static_cast<unsigned char>(bytes[0]));
}

}  // namespace platform
