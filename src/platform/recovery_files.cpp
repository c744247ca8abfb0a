#include "platform/recovery_files.h"

#include "platform/file_access.h"
#include "platform/native_path.h"

#include <QRandomGenerator>
#include <QSet>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

namespace platform {
namespace {

using files::reason;

const QByteArray kMagic = "Tamayura recovery 1\n";
const QByteArray kCopySuffix = ".txt";
const QByteArray kLockSuffix = ".lock";
const QByteArray kTemporaryPrefix = ".new-";
constexpr qint64 kLargestCopy = 64 << 20;  // the editor holds at most a few hundred kilobytes
constexpr int kStaleTemporarySeconds = 60;

const QString kNoFolder =
    QStringLiteral("控えを置くフォルダーが決まりません（HOME も XDG_STATE_HOME も設定されていません）。");
const QString kNotAFolder = QStringLiteral("フォルダーではありません（リンクの先は使いません）。");
const QString kSomeoneElses = QStringLiteral("ほかのユーザーのフォルダーです。");
const QString kOpenToOthers = QStringLiteral("ほかのユーザーも書き込めるフォルダーです。");

QByteArray field(const char* key, const QByteArray& value) {
    return QByteArray(key) + '=' + value.toPercentEncoding() + '\n';
}

// Opens a name in the folder, never through a link and never waiting on a FIFO.
int openIn(int folder, const QByteArray& name, int flags) {
    int fd;
    do fd = ::openat(folder, name.constData(), flags | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    while (fd < 0 && errno == EINTR);
    return fd;
}

bool isOurs(const struct stat& st) { return S_ISREG(st.st_mode) && st.st_uid == ::geteuid(); }

bool exists(int folder, const QByteArray& name) {
    struct stat st;
    return ::fstatat(folder, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT;
}

// Whether `name` is still the file open as `fd`: a lock may be removed as stale between
// its opening and its locking.
bool stillNamed(int folder, const QByteArray& name, int fd) {
    struct stat open, named;
    return ::fstat(fd, &open) == 0 && ::fstatat(folder, name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

// A lock of ours held, or -1. Our own is made afresh and waited for (a sweep of stale
// locks holds it for a moment); an orphan's is taken only when free, and read-only
// where the folder is (a lock needs no write).
int takeLock(int folder, const QByteArray& name, bool own) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        int fd = openIn(folder, name, own ? O_RDWR | O_CREAT | O_EXCL : O_RDWR);
        if (fd < 0 && !own && errno == ENOENT) fd = openIn(folder, name, O_RDWR | O_CREAT | O_EXCL);
        if (fd < 0 && !own && (errno == EROFS || errno == EACCES)) fd = openIn(folder, name, O_RDONLY);
        if (fd < 0) return -1;
        struct stat st;
        int locked;
        do locked = ::flock(fd, own ? LOCK_EX : LOCK_EX | LOCK_NB);
        while (locked != 0 && errno == EINTR);
        if (::fstat(fd, &st) != 0 || !isOurs(st) || locked != 0) {
            ::close(fd);
            return -1;
        }
        if (stillNamed(folder, name, fd)) return fd;
        ::close(fd);  // swept away meanwhile: again
    }
    return -1;
}

QByteArray readCopy(int folder, const QByteArray& name) {
    const int fd = openIn(folder, name, O_RDONLY);
    if (fd < 0) return QByteArray();
    QByteArray bytes;
    struct stat st;
    if (::fstat(fd, &st) == 0 && isOurs(st) && st.st_size <= kLargestCopy) {
        // No further than the largest copy, whatever the size said. A read that fails
        // leaves what came before it.
        files::readToEnd(fd, bytes, kLargestCopy);
        if (bytes.size() > kLargestCopy) bytes.clear();
    }
    ::close(fd);
    return bytes;
}

// Each folder of the path above the last, made as the user's umask has it.
void makeParents(const QByteArray& path) {
    for (qsizetype slash = path.indexOf('/', 1); slash > 0; slash = path.indexOf('/', slash + 1))
        ::mkdir(path.left(slash).constData(), 0777);
}

QString copyName(const QByteArray& id) { return QString::fromLatin1(id + kCopySuffix); }

}  // namespace

QByteArray encodeRecovery(const RecoveredDocument& document) {
    QByteArray bytes = kMagic;
    bytes += field("path", nativePath(document.path));
    bytes += field("title", document.title.toUtf8());
    bytes += field("lineBreak", document.lineBreak == QLatin1String("\n") ? "LF" : "CRLF");
    bytes += field("written", document.written.toUTC().toString(Qt::ISODateWithMs).toLatin1());
    if (document.changed.isValid())
        bytes += field("changed", document.changed.toUTC().toString(Qt::ISODateWithMs).toLatin1());
    bytes += '\n';
    bytes += document.text.toUtf8();
    return bytes;
}

std::optional<RecoveredDocument> decodeRecovery(const QByteArray& bytes) {
    if (!bytes.startsWith(kMagic)) return std::nullopt;
    const qsizetype end = bytes.indexOf("\n\n", kMagic.size() - 1);
    if (end < 0) return std::nullopt;
    RecoveredDocument document;
    document.lineBreak = QStringLiteral("\r\n");
    for (const QByteArray& line : bytes.mid(kMagic.size(), end - kMagic.size() + 1).split('\n')) {
        const qsizetype eq = line.indexOf('=');
        if (eq < 0) continue;
        const QByteArray key = line.left(eq);
        const QByteArray value = QByteArray::fromPercentEncoding(line.mid(eq + 1));
        if (key == "path")
            document.path = pathFromNative(value);  // a name's bytes need not be UTF-8
        else if (key == "title")
            document.title = QString::fromUtf8(value);
        else if (key == "lineBreak" && value == "LF")
            document.lineBreak = QStringLiteral("\n");
        else if (key == "written")
            document.written = QDateTime::fromString(QString::fromLatin1(value), Qt::ISODateWithMs);
        else if (key == "changed")
            document.changed = QDateTime::fromString(QString::fromLatin1(value), Qt::ISODateWithMs);
    }
    document.text = QString::fromUtf8(bytes.mid(end + 2));
    return document;
}

RecoveryFiles::RecoveryFiles(QString folder)
    : folder_(std::move(folder)),
      id_(QByteArray::number(qint64(::getpid())) + '-' +
          QByteArray::number(QRandomGenerator::system()->generate64(), 16)) {}

RecoveryFiles::~RecoveryFiles() {
    const std::lock_guard<std::mutex> guard(writing_);
    if (orphanLockFd_ >= 0) ::close(orphanLockFd_);
    if (lockFd_ >= 0) {
        // The lock file goes with this editor unless its copy stays behind to be offered.
        if (!exists(folderFd_, id_ + kCopySuffix)) ::unlinkat(folderFd_, (id_ + kLockSuffix).constData(), 0);
        ::close(lockFd_);
    }
    if (folderFd_ >= 0) ::close(folderFd_);
}

QString RecoveryFiles::file() const { return folder_ + QLatin1Char('/') + copyName(id_); }

int RecoveryFiles::openFolder(bool create, QString* why) {
    if (folderFd_ >= 0) return folderFd_;
    const auto refuse = [why](const QString& reasonWhy) {
        if (why) *why = reasonWhy;
        return -1;
    };
    if (folder_.isEmpty()) return refuse(kNoFolder);
    const QByteArray path = nativePath(folder_);
    if (create) {
        makeParents(path);
        if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) return refuse(reason(errno));
    }
    // Opened once, not followed if a link: whatever the name leads to later, this is
    // the folder that was checked.
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return refuse(errno == ELOOP || errno == ENOTDIR ? kNotAFolder : reason(errno));
    struct stat st;
    QString wrong;
    if (::fstat(fd, &st) != 0)
        wrong = reason(errno);
    else if (st.st_uid != ::geteuid())
        wrong = kSomeoneElses;
    else if ((st.st_mode & 077) != 0 && ::fchmod(fd, 0700) != 0 && (st.st_mode & 022) != 0)
        wrong = kOpenToOthers;  // ours, but it could not be closed to others
    if (!wrong.isEmpty()) {
        ::close(fd);
        return refuse(wrong);
    }
    folderFd_ = fd;
    return fd;
}

QString RecoveryFiles::ensureLocked() {
    if (lockFd_ >= 0) return QString();
    QString why;
    if (openFolder(true, &why) < 0) return why;
    lockFd_ = takeLock(folderFd_, id_ + kLockSuffix, true);
    return lockFd_ >= 0 ? QString() : reason(errno);
}

QString RecoveryFiles::prepare() {
    const std::lock_guard<std::mutex> guard(writing_);
    return ensureLocked();
}

QString RecoveryFiles::write(const QByteArray& bytes) {
    const std::lock_guard<std::mutex> guard(writing_);
    const QString locked = ensureLocked();
    if (!locked.isEmpty()) return locked;
    // Written under a new name nobody could plant beforehand, then put in the copy's
    // place: a copy is always whole.
    QByteArray temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 8; ++attempt) {
        temporary = kTemporaryPrefix + id_ + '-' + QByteArray::number(QRandomGenerator::system()->generate64(), 16);
        fd = openIn(folderFd_, temporary, O_WRONLY | O_CREAT | O_EXCL);
        if (fd < 0 && errno != EEXIST) return reason(errno);
    }
    if (fd < 0) return reason(EEXIST);
    bool written = files::writeAt(fd, bytes.constData(), bytes.size(), 0) && ::fsync(fd) == 0;
    int error = errno;
    ::close(fd);
    if (written && ::renameat(folderFd_, temporary.constData(), folderFd_, (id_ + kCopySuffix).constData()) != 0) {
        written = false;
        error = errno;
    }
    if (written) return QString();
    ::unlinkat(folderFd_, temporary.constData(), 0);
    return reason(error);
}

void RecoveryFiles::remove() {
    const std::lock_guard<std::mutex> guard(writing_);
    if (lockFd_ < 0) return;  // never wrote one
    ::unlinkat(folderFd_, (id_ + kCopySuffix).constData(), 0);
}

std::optional<RecoveryFiles::Orphan> RecoveryFiles::takeNewestOrphan() {
    const std::lock_guard<std::mutex> guard(writing_);
    const int folder = openFolder(false, nullptr);
    if (folder < 0) return std::nullopt;
    DIR* listing = ::fdopendir(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!listing) return std::nullopt;
    struct Copy {
        QByteArray base;
        timespec modified;
    };
    std::vector<Copy> copies;
    QSet<QByteArray> copied;
    QList<QByteArray> locks;
    const std::time_t staleBefore = std::time(nullptr) - kStaleTemporarySeconds;
    while (const dirent* entry = ::readdir(listing)) {
        const QByteArray name(entry->d_name);
        struct stat st;
        if (::fstatat(folder, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (name.endsWith(kCopySuffix)) {
            const QByteArray base = name.chopped(kCopySuffix.size());
            copied.insert(base);
            if (isOurs(st) && base != id_) copies.push_back({base, st.st_mtim});
        } else if (name.endsWith(kLockSuffix)) {
            locks << name.chopped(kLockSuffix.size());
        } else if (name.startsWith(kTemporaryPrefix) && isOurs(st) && st.st_mtim.tv_sec < staleBefore) {
            ::unlinkat(folder, entry->d_name, 0);  // a copy being written when its editor was killed
        }
    }
    ::closedir(listing);

    // A lock with no copy whose editor has ended is of no more use. Its copy is looked
    // for again once locked: the lock may have been taken by an editor starting.
    for (const QByteArray& base : locks) {
        if (copied.contains(base) || base == id_) continue;
        const QByteArray name = base + kLockSuffix;
        const int fd = takeLock(folder, name, false);
        if (fd < 0) continue;
        if (!exists(folder, base + kCopySuffix)) ::unlinkat(folder, name.constData(), 0);
        ::close(fd);
    }

    std::sort(copies.begin(), copies.end(), [](const Copy& a, const Copy& b) {
        return a.modified.tv_sec != b.modified.tv_sec ? a.modified.tv_sec > b.modified.tv_sec
                                                      : a.modified.tv_nsec > b.modified.tv_nsec;
    });
    for (const Copy& copy : copies) {
        const int lock = takeLock(folder, copy.base + kLockSuffix, false);
        if (lock < 0) continue;  // its editor still runs
        const std::optional<RecoveredDocument> document = decodeRecovery(readCopy(folder, copy.base + kCopySuffix));
        if (!document) {  // not a copy of ours: left alone
            ::close(lock);
            continue;
        }
        if (orphanLockFd_ >= 0) ::close(orphanLockFd_);
        orphanLockFd_ = lock;
        return Orphan{QString::fromLatin1(copy.base), *document};
    }
    return std::nullopt;
}

void RecoveryFiles::drop(const Orphan& orphan) {
    const std::lock_guard<std::mutex> guard(writing_);
    if (folderFd_ < 0) return;
    const QByteArray base = orphan.name.toLatin1();
    ::unlinkat(folderFd_, (base + kCopySuffix).constData(), 0);
    ::unlinkat(folderFd_, (base + kLockSuffix).constData(), 0);
    if (orphanLockFd_ >= 0) ::close(orphanLockFd_);
    orphanLockFd_ = -1;
}

void RecoveryFiles::release() {
    const std::lock_guard<std::mutex> guard(writing_);
    if (orphanLockFd_ >= 0) ::close(orphanLockFd_);
    orphanLockFd_ = -1;
}

}  // namespace platform
