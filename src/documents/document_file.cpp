/*
 * Turns a file's bytes into text with one line break and back, and compares re-encoded text with
 * the stored bytes.
 */
#include "documents/document_file.h"

#include "documents/document.h"

#include "platform/services.h"
#include "text/codepage.h"

namespace documents {

namespace {

QString lineBreakOf(const QByteArray& bytes) {
    const qsizetype lf = bytes.count('\n');
    const qsizetype crlf = bytes.count("\r\n");
    // A single CR anywhere selects CR LF, as does a file without breaks: "a\nb" gives LF,
    // "a\nb\r\n" and "" give CR LF.
    return (lf > 0 && crlf == 0 && !bytes.contains('\r')) ? kLf : kCrLf;
}

}  // namespace

ReadResult readDocument(platform::Files& files, const QString& path, qint64 most) {
    ReadResult result;
    platform::FileContents file = files.readFile(path, most);
    if (!file.ok()) {
        result.error = file.error;
        return result;
    }
    if (file.longer) {
        // No error is set on this path, so callers must test tooLarge as well.
        result.tooLarge = true;
        return result;
    }
    result.bytes = std::move(file.bytes);
    result.stamp = file.stamp;
    result.text = text::fromCodePage(result.bytes);
    result.lineBreak = lineBreakOf(result.bytes);
    return result;
}

text::Encoded encodeDocument(const QString& text, const QString& lineBreak) {
    text::Encoded file = text::encodeToCodePage(text);
    // Empty text gets a break too: with CR LF it becomes two bytes.
    if (!text.endsWith(lineBreak)) file.bytes += lineBreak.toLatin1();
    return file;
}

bool savesBackTheSame(const QString& heldText, const QByteArray& bytes) { return text::toCodePage(heldText) == bytes; }

}  // namespace documents
