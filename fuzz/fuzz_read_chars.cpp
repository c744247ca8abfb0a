// The read of a document: a real file, opened and read in code-page characters,
// against a reader that takes one character at a time, and the whole read of the
// open command. Each input is written to one file in a private directory.

#include "fuzz_check.h"

#include "documents/document.h"
#include "documents/document_file.h"
#include "platform/codepage.h"
#include "platform/file_access.h"
#include "platform/qt_services.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>

namespace {

// One character from `at`: a lead byte takes the next byte with it; alone at the end it is one.
qsizetype nextChar(const QByteArray& bytes, qsizetype at) {
    const unsigned char b = static_cast<unsigned char>(bytes[at]);
    const bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    return (lead && at + 1 < bytes.size()) ? 2 : 1;
}

// The characters one by one, as the bytes each takes.
QList<QByteArray> referenceChars(const QByteArray& bytes) {
    QList<QByteArray> chars;
    for (qsizetype at = 0; at < bytes.size();) {
        const qsizetype n = nextChar(bytes, at);
        chars << bytes.mid(at, n);
        at += n;
    }
    return chars;
}

QTemporaryDir* dir = nullptr;
QString path;
platform::QtServices* services = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    dir = new QTemporaryDir();
    if (!dir->isValid()) fuzz::fail(__FILE__, __LINE__, "no temporary directory", dir->errorString());
    path = dir->filePath(QStringLiteral("input.txt"));
    services = new platform::QtServices();
    std::atexit([] { delete dir; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
            fuzz::fail(__FILE__, __LINE__, "cannot write the input file", f.errorString());
    }
    const QList<QByteArray> chars = referenceChars(bytes);
    const qint64 count = chars.size();
    auto where = [&] { return fuzz::shown(bytes); };

    {
        const std::unique_ptr<platform::ReadFile> file = platform::files::openForRead(path);
        FUZZ_CHECK(file, where());
        FUZZ_CHECK(file->length() == bytes.size(), where());
        FUZZ_CHECK(file->characterCount() == count,
                   where() + QStringLiteral(" counted %1, want %2").arg(file->characterCount()).arg(count));

        // One character too many fails and leaves the buffer and the position alone.
        QByteArray out("untouched");
        FUZZ_CHECK(file->readChars(count + 1, out) == platform::kReadPastEnd, where());
        FUZZ_CHECK(out == "untouched", where() + QStringLiteral(" left ") + fuzz::shown(out));

        // A part, then the rest, then nothing more.
        const qint64 part = size > 0 ? data[size - 1] % (count + 1) : 0;
        const QByteArray prefix = QList<QByteArray>(chars.mid(0, part)).join();
        FUZZ_CHECK(file->readChars(part, out) == 0, where());
        FUZZ_CHECK(out == prefix, where() + QStringLiteral(" first %1 gave ").arg(part) + fuzz::shown(out));
        FUZZ_CHECK(file->characterCount() == count - part, where());
        FUZZ_CHECK(file->readChars(count - part + 1, out) == platform::kReadPastEnd, where());
        FUZZ_CHECK(out == prefix, where());
        FUZZ_CHECK(file->readChars(count - part, out) == 0, where());
        FUZZ_CHECK(out == bytes.mid(prefix.size()), where() + QStringLiteral(" rest gave ") + fuzz::shown(out));
        FUZZ_CHECK(file->characterCount() == 0, where());
        FUZZ_CHECK(file->readChars(1, out) == platform::kReadPastEnd, where());
        FUZZ_CHECK(file->readChars(0, out) == 0 && out.isEmpty(), where());
    }
    {
        // Exactly as many characters as the file holds read it whole.
        const std::unique_ptr<platform::ReadFile> file = platform::files::openForRead(path);
        FUZZ_CHECK(file, where());
        QByteArray out("untouched");
        FUZZ_CHECK(file->readChars(count, out) == 0, where());
        FUZZ_CHECK(out == bytes, where() + QStringLiteral(" whole read gave ") + fuzz::shown(out));
    }

    const documents::ReadResult doc = documents::readDocument(*services, path);
    FUZZ_CHECK(doc.ok, where());
    FUZZ_CHECK(doc.bytes == bytes, where() + QStringLiteral(" document read gave ") + fuzz::shown(doc.bytes));
    FUZZ_CHECK(doc.text == platform::fromCodePage(bytes), where());
    const bool allLf = bytes.contains('\n') && !bytes.contains('\r');
    FUZZ_CHECK(doc.lineBreak == (allLf ? documents::kLf : documents::kCrLf), where());
    return 0;
}
