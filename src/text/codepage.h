#pragma once
// The editor's files are Shift_JIS files (Windows-31J, code page 932) on every
// platform. These are the only functions that know the code page.

#include <QByteArray>
#include <QString>

namespace text {

// Bytes in the code page to text. Byte sequences the code page does not define
// come out as U+FFFD, so a caller can tell that the text is not the file.
QString fromCodePage(const QByteArray& bytes);

// Text to bytes in the code page; a character the code page cannot hold
// (a surrogate pair counts as one character) becomes "?".
QByteArray toCodePage(const QString& text);

// The same, telling where the first character that became "?" stands in the
// text (-1 when the code page holds every character), so that a save can ask
// before it changes the text, at no cost beyond the conversion itself.
struct Encoded {
    QByteArray bytes;
    qsizetype firstUnencodable = -1;
};
Encoded encodeToCodePage(const QString& text);

// The length of the character at `at`: a surrogate pair is one character. A lone
// surrogate is a character of its own and never takes the character after it along.
inline qsizetype characterLength(const QString& text, qsizetype at) {
    return (text.at(at).isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate()) ? 2 : 1;
}

// The character code of one character: its encoding as a 16-bit signed number,
// one byte giving 0..255, two bytes (lead << 8 | trail) giving a negative number.
// A character the code page cannot hold is, in the code page, "?": one byte, 63.
qint16 characterCode(const QString& character);

}  // namespace text
