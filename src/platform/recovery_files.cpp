/*
 * Keeps one emergency copy per editor, a short text header followed by the document, and finds the
 * copies of editors that have ended. write takes this editor's lock on first use and then replaces
 * the copy by a rename. takeNewestOrphan takes a free lock as the sign that the owner is gone, and
 * holds it until drop deletes the files. The mutex covers write, remove and the destructor, while
 * takeNewestOrphan and drop change orphanLockFd_ without it, so those two belong on one thread.
 */
#include "platform/recovery_files.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QUrl>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace platform {
namespace {

const QByteArray kMagic = "Tamayura recovery 1\n";
const QString kCopySuffix = QStringLiteral(".txt");
const QString kLockSuffix = QStringLiteral(".lock");

// Percent-encoding leaves no line break or equals sign in the value, so a field stays on one line
// and the first blank line ends the header. A path "/a b" becomes "path=%2Fa%20b".
QByteArray field(const char* key, const QString& value) {
    return QByteArray(key) + '=' + QUrl::toPercentEncoding(value) + '\n';
}

// Writes all of it; false with errno set.
bool writeAll(int fd, const char* data, qsizetype size) {
    // One write may take only part of the data, so the loop goes on from where it stopped.
    while (size > 0) {
        const ssize_t put = ::write(fd, data, size_t(size));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        data += put;
        size -= put;
    }
    return true;
}

// Gives the descriptor that holds the lock, or -1 both when the file cannot be opened and when
// another holder has it. The kernel frees a flock once its descriptor is closed, also when the
// process crashes, so a dead editor's lock cannot linger.
int openLock(const QByteArray& path) {
    int fd;
    do fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    while (fd < 0 && errno == EINTR);
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

QByteArray readSmallFile(const QByteArray& path, qint64 largest) {
    // O_NONBLOCK keeps the open from waiting on a named pipe; fstat then turns away what is not a
    // regular file. The result is empty in that case, which decodeRecovery rejects for want of the
    // magic line.
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return QByteArray();
    QByteArray bytes;
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= largest) {
        bytes.resize(qsizetype(st.st_size));
        qsizetype got = 0;
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += n;
        }
        // The file may have shrunk since fstat, so only the bytes that arrived are kept.
        bytes.truncate(got);
    }
    ::close(fd);
    return bytes;
}

}  // namespace

QByteArray encodeRecovery(const RecoveredDocument& document) {
    QByteArray bytes = kMagic;
    bytes += field("path", document.path);
    bytes += field("title", document.title);
    bytes +=
        field("lineBreak", document.lineBreak == QLatin1String("\n") ? QStringLiteral("LF") : QStringLiteral("CRLF"));
    bytes += field("written", document.written.toUTC().toString(Qt::ISODateWithMs));
    bytes += '\n';
    bytes += document.text.toUtf8();
    return bytes;
}

std::optional<RecoveredDocument> decodeRecovery(const QByteArray& bytes) {
    if (!bytes.startsWith(kMagic)) return std::nullopt;
    // The search starts at the magic line's own line break, so a header without fields is found
    // too: the magic is 20 bytes, the match is at 19 and the text begins at 21. Blank lines within
    // the text come later and do not matter.
    const qsizetype end = bytes.indexOf("\n\n", kMagic.size() - 1);
    if (end < 0) return std::nullopt;
    RecoveredDocument document;
    // Stands unless the header says LF; unknown keys are skipped.
    document.lineBreak = QStringLiteral("\r\n");
    for (const QByteArray& line : bytes.mid(kMagic.size(), end - kMagic.size() + 1).split('\n')) {
        const qsizetype eq = line.indexOf('=');
        if (eq < 0) continue;
        const QByteArray key = line.left(eq);
        const QString value = QUrl::fromPercentEncoding(line.mid(eq + 1));
        if (key == "path")
            document.path = value;
        else if (key == "title")
            document.title = value;
        else if (key == "lineBreak" && value == QLatin1String("LF"))
            document.lineBreak = QStringLiteral("\n");
        else if (key == "written")
            document.written = QDateTime::fromString(value, Qt::ISODateWithMs);
    }
    document.text = QString::fromUtf8(bytes.mid(end + 2));
    return document;
}

// The random part keeps a reused process number from meeting an old copy's name: process 1234 with
// 48879 gives "1234-beef".
RecoveryFiles::RecoveryFiles(QString folder)
    : folder_(std::move(folder)),
      id_(QByteArray::number(qint64(::getpid())) + '-' +
          QByteArray::number(QRandomGenerator::global()->generate(), 16)) {}

RecoveryFiles::~RecoveryFiles() {
    const std::lock_guard<std::mutex> guard(writing_);
    if (orphanLockFd_ >= 0) ::close(orphanLockFd_);
    if (lockFd_ < 0) return;
    // The lock file goes with this editor unless its copy stays behind to be offered.
    if (!QFile::exists(file()))
        ::unlink(QFile::encodeName(folder_ + QLatin1Char('/') + QString::fromLatin1(id_) + kLockSuffix).constData());
    ::close(lockFd_);
}

QString RecoveryFiles::file() const { return folder_ + QLatin1Char('/') + QString::fromLatin1(id_) + kCopySuffix; }

bool RecoveryFiles::ensureLocked() {
    if (lockFd_ >= 0) return true;
    if (folder_.isEmpty() || !QDir().mkpath(folder_)) return false;
    QFile::setPermissions(folder_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Locked before the first copy exists, or another editor starting now could take that copy for
    // an orphan.
    lockFd_ = openLock(QFile::encodeName(folder_ + QLatin1Char('/') + QString::fromLatin1(id_) + kLockSuffix));
    return lockFd_ >= 0;
}

bool RecoveryFiles::write(const QByteArray& bytes) {
    const std::lock_guard<std::mutex> guard(writing_);
    if (!ensureLocked()) return false;
    // Beside it first, then in its place: a copy is always whole.
    const QByteArray target = QFile::encodeName(file());
    // This name does not end in .txt, so takeNewestOrphan passes over a half-written file.
    const QByteArray temporary = target + ".new";
    int fd;
    do fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return false;
    // Synced before the rename, so that after a power loss the copy's name does not stand for data
    // that never reached the disk.
    const bool written = writeAll(fd, bytes.constData(), bytes.size()) && ::fsync(fd) == 0;
    ::close(fd);
    if (!written || ::rename(temporary.constData(), target.constData()) != 0) {
        ::unlink(temporary.constData());
        return false;
    }
    return true;
}

void RecoveryFiles::remove() {
    const std::lock_guard<std::mutex> guard(writing_);
    if (lockFd_ < 0) return;  // never wrote one
    ::unlink(QFile::encodeName(file()).constData());
}

std::optional<RecoveryFiles::Orphan> RecoveryFiles::takeNewestOrphan() {
    if (folder_.isEmpty()) return std::nullopt;
    const QDir dir(folder_);
    // Newest first; a copy is small (the editor holds at most a few hundred kilobytes).
    const QFileInfoList copies =
        dir.entryInfoList({QStringLiteral("*") + kCopySuffix}, QDir::Files | QDir::Hidden, QDir::Time);
    for (const QFileInfo& copy : copies) {
        const QString name = copy.completeBaseName();
        if (name == QString::fromLatin1(id_)) continue;
        // A missing lock file is created here, so a copy without one counts as left behind.
        const int lock = openLock(QFile::encodeName(dir.filePath(name + kLockSuffix)));
        if (lock < 0) continue;  // its editor still runs
        const std::optional<RecoveredDocument> document =
            decodeRecovery(readSmallFile(QFile::encodeName(copy.filePath()), 64 << 20));
        if (!document) {  // not a copy of ours: left alone
            ::close(lock);
            continue;
        }
        // An orphan taken earlier and not dropped is still locked, so the loop has skipped it and
        // reached another copy. Letting go of it here leaves its files to be offered again.
        if (orphanLockFd_ >= 0) ::close(orphanLockFd_);
        orphanLockFd_ = lock;
        return Orphan{copy.filePath(), *document};
    }
    return std::nullopt;
}

void RecoveryFiles::drop(const Orphan& orphan) {
    // The files go while the lock is still held, so no other editor can take the copy in between.
    // The lock released is that of the orphan taken last, whichever one is passed.
    const QFileInfo copy(orphan.file);
    ::unlink(QFile::encodeName(copy.filePath()).constData());
    ::unlink(QFile::encodeName(copy.absoluteDir().filePath(copy.completeBaseName() + kLockSuffix)).constData());
    if (orphanLockFd_ >= 0) ::close(orphanLockFd_);
    orphanLockFd_ = -1;
}

}  // namespace platform
