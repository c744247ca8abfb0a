/*
 * Converts text to and from windows-31j bytes through one shared ICU converter, and measures or
 * packs characters in that encoding. Both conversions skip empty input, take the converter's lock,
 * reset it so that no state of an earlier call carries over, then convert the whole buffer in one
 * call. characterCode builds on toCodePage, whereas leadingCodePageChars only walks bytes and
 * needs no converter.
 */
#include "platform/codepage.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <mutex>

namespace platform {
namespace {

// Writes "?" for every character the code page cannot hold. ICU's own substitution
// silently drops the default-ignorable ones (zero-width space, variation selectors,
// U+FEFF ...), which would lose them from a saved file without a trace.
void substituteQuestionMark(const void*, UConverterFromUnicodeArgs* args, const UChar*, int32_t, UChar32,
                            UConverterCallbackReason reason, UErrorCode* err) {
    // ICU also calls this on reset and close, when nothing may be written. For a real failure the
    // error is cleared first, since ucnv_cbFromUWriteBytes does nothing while it is set.
    if (reason != UCNV_UNASSIGNED && reason != UCNV_ILLEGAL && reason != UCNV_IRREGULAR) return;
    *err = U_ZERO_ERROR;
    ucnv_cbFromUWriteBytes(args, "?", 1, 0, err);
}

// One converter for the run; ICU converters keep state, so calls are serialised.
struct Converter {
    UConverter* conv = nullptr;
    std::mutex lock;
    Converter() {
        UErrorCode err = U_ZERO_ERROR;
        conv = ucnv_open("windows-31j", &err);
        if (U_FAILURE(err)) qFatal("ICU has no windows-31j converter: %s", u_errorName(err));
        err = U_ZERO_ERROR;
        ucnv_setFromUCallBack(conv, substituteQuestionMark, nullptr, nullptr, nullptr, &err);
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
    // A byte yields at most one UTF-16 unit; the extra place is for ICU's terminator.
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
    // Two bytes per UTF-16 unit are enough: "あa" gets 5 places and uses 3.
    QByteArray out(text.size() * 2 + 1, Qt::Uninitialized);
    UErrorCode err = U_ZERO_ERROR;
    int32_t n = ucnv_fromUChars(c.conv, out.data(), out.size(),
                                reinterpret_cast<const UChar*>(text.constData()), text.size(), &err);
    out.truncate(U_FAILURE(err) ? 0 : n);
    return out;
}

// A lead byte at the very end counts as one byte, so the span stays within the input. 82 A0 41
// with maxChars 2 gives 2 characters in 3 bytes.
CharSpan leadingCodePageChars(const QByteArray& bytes, qint64 maxChars) {
    CharSpan span;
    const qsizetype n = bytes.size();
    while (span.chars < maxChars && span.bytes < n) {
        span.bytes += (isLeadByte(static_cast<unsigned char>(bytes[span.bytes])) && span.bytes + 1 < n) ? 2 : 1;
        ++span.chars;
    }
    return span;
}

// Double-byte codes come out negative in a qint16: "あ" is 0x82A0, hence -32096, while "A" is 65.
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
