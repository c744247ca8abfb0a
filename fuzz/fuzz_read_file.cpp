// The read of a document: a real file, read whole, and the open command's read of
// it (its bytes, its text, the line break it keeps). Each input is written to one
// file in a private directory.

#include "fuzz_check.h"

#include "documents/document.h"
#include "documents/document_file.h"
#include "platform/file_access.h"
#include "platform/qt_services.h"
#include "text/codepage.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>

namespace {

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
    auto where = [&] { return fuzz::shown(bytes); };

    const platform::FileContents file = platform::files::readFile(path, bytes.size());
    FUZZ_CHECK(file.ok(), where() + QStringLiteral(" ") + file.error);
    FUZZ_CHECK(file.bytes == bytes && !file.longer, where() + QStringLiteral(" read ") + fuzz::shown(file.bytes));
    FUZZ_CHECK(file.stamp.size == bytes.size(), where());
    // Asked for less, it reads no more and says there was more.
    if (!bytes.isEmpty()) {
        const platform::FileContents part = platform::files::readFile(path, bytes.size() - 1);
        FUZZ_CHECK(part.longer && part.bytes == bytes.left(bytes.size() - 1), where());
    }

    const documents::ReadResult doc = documents::readDocument(*services, path, bytes.size());
    FUZZ_CHECK(doc.ok(), where());
    FUZZ_CHECK(doc.bytes == bytes, where() + QStringLiteral(" document read gave ") + fuzz::shown(doc.bytes));
    FUZZ_CHECK(doc.text == text::fromCodePage(bytes), where());
    const bool allLf = bytes.contains('\n') && !bytes.contains('\r');
    FUZZ_CHECK(doc.lineBreak == (allLf ? documents::kLf : documents::kCrLf), where());
    return 0;
}
