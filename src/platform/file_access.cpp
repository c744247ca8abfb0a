#include "platform/file_access.h"

#include "platform/codepage.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace platform::files {
namespace {

// The file's bytes are taken once, when it is opened: counting its characters and
// reading them then see the same content, even if someone writes to the file in
// between (a count of the old content and a read of the new one would give a
// part of the file that looks whole).
class QtReadFile : public ReadFile {
public:
    explicit QtReadFile(QByteArray bytes) : bytes_(std::move(bytes)) {}

    qint64 length() const override { return bytes_.size(); }

    qint64 characterCount() const override { return countCodePageChars(rest()); }

    int readChars(qint64 count, QByteArray& out) override {
        const QByteArray tail = rest();
        const CharSpan span = leadingCodePageChars(tail, count);
        if (span.chars < count) return kReadPastEnd;
        out = QByteArray(tail.constData(), span.bytes);  // a copy: `tail` only borrows our bytes
        pos_ += span.bytes;
        return 0;
    }

private:
    QByteArray rest() const { return QByteArray::fromRawData(bytes_.constData() + pos_, bytes_.size() - pos_); }

    QByteArray bytes_;
    qsizetype pos_ = 0;
};

}  // namespace

std::optional<qint64> fileLength(const QString& path) {
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists() || info.isDir()) return std::nullopt;
    return info.size();
}

QString fileTitle(const QString& path) {
    const QFileInfo info(path);
    return (!path.isEmpty() && info.exists()) ? info.fileName() : QString();
}

std::unique_ptr<ReadFile> openForRead(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return nullptr;
    // A device or pipe has no end to read to: it gives what its size says, as before.
    QByteArray bytes = file.isSequential() ? file.read(file.size()) : file.readAll();
    if (file.error() != QFileDevice::NoError) return nullptr;
    return std::make_unique<QtReadFile>(std::move(bytes));
}

QString writeFile(const QString& path, const QByteArray& bytes) {
    // The old file is replaced only once the new content is wholly on disk.
    QSaveFile file(path);
    auto failed = [&file] {
        const QString why = file.errorString();
        return why.isEmpty() ? QStringLiteral("unknown error") : why;
    };
    if (!file.open(QIODevice::WriteOnly)) return failed();
    // The flush is checked here: commit() would not notice a flush that failed on a
    // full disk, and would put the short file in place of the old one.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        const QString why = failed();
        file.cancelWriting();  // the unfinished file goes when `file` does
        return why;
    }
    if (!file.commit()) return failed();
    return QString();
}

}  // namespace platform::files
