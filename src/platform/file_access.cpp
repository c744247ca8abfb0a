#include "platform/file_access.h"

#include "platform/codepage.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace platform::files {
namespace {

class QtReadFile : public ReadFile {
public:
    explicit QtReadFile(const QString& path) : file_(path) {}
    bool open() { return file_.open(QIODevice::ReadOnly); }

    qint64 length() const override { return file_.size(); }

    qint64 characterCount() const override {
        return countCodePageChars(file_.peek(file_.size() - file_.pos()));
    }

    int readChars(qint64 count, QByteArray& out) override {
        const qint64 start = file_.pos();
        const QByteArray rest = file_.peek(file_.size() - start);
        const CharSpan span = leadingCodePageChars(rest, count);
        if (span.chars < count) return kReadPastEnd;
        out = rest.left(span.bytes);
        file_.seek(start + span.bytes);
        return 0;
    }

private:
    mutable QFile file_;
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
    auto file = std::make_unique<QtReadFile>(path);
    if (!file->open()) return nullptr;
    return file;
}

QString writeFile(const QString& path, const QByteArray& bytes) {
    // The old file is replaced only once the new content is wholly on disk.
    QSaveFile file(path);
    auto failed = [&file] {
        const QString why = file.errorString();
        return why.isEmpty() ? QStringLiteral("unknown error") : why;
    };
    if (!file.open(QIODevice::WriteOnly)) return failed();
    if (file.write(bytes) != bytes.size()) {
        const QString why = failed();
        file.cancelWriting();
        return why;
    }
    if (!file.commit()) return failed();
    return QString();
}

}  // namespace platform::files
