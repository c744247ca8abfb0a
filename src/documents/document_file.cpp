#include "documents/document_file.h"

#include "documents/document.h"

#include "platform/codepage.h"
#include "platform/services.h"

namespace documents {

namespace {

QString lineBreakOf(const QByteArray& bytes) {
    const qsizetype lf = bytes.count('\n');
    const qsizetype crlf = bytes.count("\r\n");
    return (lf > 0 && crlf == 0 && !bytes.contains('\r')) ? kLf : kCrLf;
}

}  // namespace

ReadResult readDocument(platform::Services& services, const QString& path) {
    ReadResult result;
    const std::unique_ptr<platform::ReadFile> file = services.openForRead(path);
    if (!file) return result;
    // Asking for exactly as many characters as the file holds reads it whole at once.
    if (file->readChars(file->characterCount(), result.bytes) != 0) return result;
    result.ok = true;
    result.stamp = file->stamp();
    result.text = platform::fromCodePage(result.bytes);
    result.lineBreak = lineBreakOf(result.bytes);
    return result;
}

platform::Encoded encodeDocument(const QString& text, const QString& lineBreak) {
    platform::Encoded file = platform::encodeToCodePage(text);
    if (!text.endsWith(lineBreak)) file.bytes += lineBreak.toLatin1();
    return file;
}

bool savesBackTheSame(const QString& heldText, const QByteArray& bytes) {
    return platform::toCodePage(heldText) == bytes;
}

}  // namespace documents
