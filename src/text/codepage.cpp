#include "text/codepage.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <algorithm>
#include <mutex>

namespace text {
namespace {

// Where the conversion of one text started, and the first character it could not hold.
struct Substitutions {
    const UChar* source = nullptr;
    qsizetype first = -1;
};

// Writes "?" for every character the code page cannot hold. ICU's own substitution
// silently drops the default-ignorable ones (zero-width space, variation selectors,
// U+FEFF ...), which would lose them from a saved file without a trace.
void substituteQuestionMark(const void* context, UConverterFromUnicodeArgs* args, const UChar*, int32_t length, UChar32,
                            UConverterCallbackReason reason, UErrorCode* err) {
    if (reason != UCNV_UNASSIGNED && reason != UCNV_ILLEGAL && reason != UCNV_IRREGULAR) return;
    auto* seen = static_cast<Substitutions*>(const_cast<void*>(context));
    // ICU has already stepped past the character it hands us.
    if (seen->first < 0) seen->first = (args->source - seen->source) - length;
    *err = U_ZERO_ERROR;
    ucnv_cbFromUWriteBytes(args, "?", 1, 0, err);
}

// One converter for the run; ICU converters keep state, so calls are serialised.
struct Converter {
    UConverter* conv = nullptr;
    std::mutex lock;
    Substitutions seen;
    Converter() {
        UErrorCode err = U_ZERO_ERROR;
        conv = ucnv_open("windows-31j", &err);
        if (U_FAILURE(err)) qFatal("ICU has no windows-31j converter: %s", u_errorName(err));
        err = U_ZERO_ERROR;
        ucnv_setFromUCallBack(conv, substituteQuestionMark, &seen, nullptr, nullptr, &err);
    }
    ~Converter() { ucnv_close(conv); }
};

Converter& converter() {
    static Converter c;
    return c;
}

// ICU's windows-31j table swaps three control codes the IBM way (byte 0x1A is
// U+001C, 0x1C is U+007F, 0x7F is U+001A). Windows and other Windows-31J tools
// keep every byte below 0x80 as itself, and so must a saved file.
QChar asWindowsControl(QChar icu) {
    switch (icu.unicode()) {
    case 0x1C:
        return QChar(0x1A);
    case 0x7F:
        return QChar(0x1C);
    case 0x1A:
        return QChar(0x7F);
    default:
        return icu;
    }
}
QChar asIcuControl(QChar windows) {
    switch (windows.unicode()) {
    case 0x1A:
        return QChar(0x1C);
    case 0x1C:
        return QChar(0x7F);
    case 0x7F:
        return QChar(0x1A);
    default:
        return windows;
    }
}
bool isSwappedControl(QChar c) { return c.unicode() == 0x1A || c.unicode() == 0x1C || c.unicode() == 0x7F; }

}  // namespace

QString fromCodePage(const QByteArray& bytes) {
    if (bytes.isEmpty()) return QString();
    Converter& c = converter();
    std::lock_guard<std::mutex> guard(c.lock);
    ucnv_reset(c.conv);
    QString out(bytes.size() + 1, Qt::Uninitialized);
    UErrorCode err = U_ZERO_ERROR;
    int32_t n =
        ucnv_toUChars(c.conv, reinterpret_cast<UChar*>(out.data()), out.size(), bytes.constData(), bytes.size(), &err);
    out.truncate(U_FAILURE(err) ? 0 : n);
    for (QChar& ch : out)
        if (isSwappedControl(ch)) ch = asWindowsControl(ch);
    return out;
}

Encoded encodeToCodePage(const QString& text) {
    Encoded out;
    if (text.isEmpty()) return out;
    QString icuText = text;  // shares the text until a control code must be swapped
    if (std::any_of(text.cbegin(), text.cend(), isSwappedControl))
        for (QChar& ch : icuText) ch = asIcuControl(ch);
    Converter& c = converter();
    std::lock_guard<std::mutex> guard(c.lock);
    ucnv_reset(c.conv);
    const auto* source = reinterpret_cast<const UChar*>(icuText.constData());
    c.seen = Substitutions{source, -1};
    out.bytes = QByteArray(text.size() * 2 + 1, Qt::Uninitialized);
    UErrorCode err = U_ZERO_ERROR;
    int32_t n = ucnv_fromUChars(c.conv, out.bytes.data(), out.bytes.size(), source, icuText.size(), &err);
    out.bytes.truncate(U_FAILURE(err) ? 0 : n);
    out.firstUnencodable = c.seen.first;
    return out;
}

QByteArray toCodePage(const QString& text) { return encodeToCodePage(text).bytes; }

qint16 characterCode(const QString& character) {
    if (character.isEmpty()) return 0;
    const Encoded encoded = encodeToCodePage(character);
    if (encoded.firstUnencodable >= 0) return '?';
    const QByteArray& bytes = encoded.bytes;
    if (bytes.isEmpty()) return 0;
    if (bytes.size() >= 2)
        return static_cast<qint16>((static_cast<unsigned char>(bytes[0]) << 8) | static_cast<unsigned char>(bytes[1]));
    return static_cast<qint16>(static_cast<unsigned char>(bytes[0]));
}

}  // namespace text
