#include "platform/file_access.h"

#include "platform/native_path.h"

#include <QCryptographicHash>
#include <QDateTime>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace platform::files {
namespace {

const QString kNotRegularFile = QStringLiteral("通常のファイルではありません。");
const QString kDiskFull = QStringLiteral("ディスクがいっぱいです。");
const QString kReplacedWhileSaving =
    QStringLiteral("保存している間に、ファイルがほかのファイルに置き換えられたため、書き込みをやめました。");
const QString kChangedWhileSaving =
    QStringLiteral("保存している間に、ファイルがほかのプログラムによって変更されたため、書き込みをやめました。");

// The folder part of a file's name, as the system has it.
QByteArray folderOf(const QByteArray& file) {
    const qsizetype slash = file.lastIndexOf('/');
    if (slash < 0) return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : file.left(slash);
}

// A descriptor that closes itself.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

private:
    int fd_;
};

// Opens without ever waiting: a FIFO put where the file was must not hold the
// editor until someone writes to it. The caller checks what it got with fstat.
int openNow(const QByteArray& native, int flags) {
    int fd;
    do fd = ::open(native.constData(), flags | O_NONBLOCK | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    return fd;
}

FileStamp stampOf(const struct stat& st) {
    FileStamp stamp;
    stamp.device = quint64(st.st_dev);
    stamp.inode = quint64(st.st_ino);
    stamp.size = qint64(st.st_size);
    stamp.modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    stamp.changedNs = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    stamp.permissions = quint32(st.st_mode & 07777);
    return stamp;
}

FileOutcome failed(const QString& why) {
    FileOutcome outcome;
    outcome.error = why;
    return outcome;
}

bool sameInode(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether two stamps are of the same file under the same kind of name, whatever its content.
bool sameFile(const FileStamp& a, const FileStamp& b) {
    return a.device == b.device && a.inode == b.inode && a.linkTarget == b.linkTarget;
}

// Where a symbolic link leads: the file at its end, or what it says when it leads nowhere.
QString linkTargetOf(const QByteArray& link) {
    if (char* real = ::realpath(link.constData(), nullptr)) {
        const QByteArray target(real);
        std::free(real);
        return pathFromNative(target);
    }
    char said[PATH_MAX];
    const ssize_t length = ::readlink(link.constData(), said, sizeof said);
    return length > 0 ? pathFromNative(QByteArray(said, int(length))) : QString();
}

// What a name stands for, from what lstat said of it and, unless it leads nowhere, stat.
FileStamp stampOfName(const QByteArray& native, const struct stat& name, const struct stat* file) {
    FileStamp stamp = file ? stampOf(*file) : FileStamp();
    if (S_ISLNK(name.st_mode)) stamp.linkTarget = linkTargetOf(native);
    return stamp;
}

// A new file gets what the user's umask leaves.
mode_t newFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

bool syncToDisk(int fd) {
    // A file system that cannot sync (EINVAL) has written all it ever will.
    return ::fsync(fd) == 0 || errno == EINVAL;
}

// The temporary file a save writes beside the file it replaces: hidden, named after
// it, and recognisably ours, so that one left by a save that was killed half-way can
// be cleared away by the next save of the same file.
const QByteArray kTemporaryMark = ".tamayura-save-";
const qsizetype kTemporaryLetters = 6;  // mkostemp's XXXXXX

QByteArray temporaryPrefix(const QByteArray& file) {
    const qsizetype slash = file.lastIndexOf('/');
    QByteArray name = file.mid(slash + 1);
    // The temporary's name must fit where the file's did: a long name keeps its beginning,
    // cut where a character starts, and a short hash of the whole, so that names alike in
    // their beginnings keep their own temporaries.
    const long longest = ::pathconf(folderOf(file).constData(), _PC_NAME_MAX);
    const qsizetype room = (longest > 0 ? longest : NAME_MAX) - 1 - kTemporaryMark.size() - kTemporaryLetters;
    if (name.size() > room) {
        const QByteArray hash = QCryptographicHash::hash(name, QCryptographicHash::Sha1).toHex().left(8);
        qsizetype keep = std::max<qsizetype>(room - 1 - hash.size(), 0);
        while (keep > 0 && (uchar(name[keep]) & 0xC0) == 0x80) --keep;  // not inside a UTF-8 character
        name = name.left(keep) + '~' + hash;
    }
    return file.left(slash + 1) + '.' + name + kTemporaryMark;
}

// Temporaries of earlier saves of this file that never finished: old ones only, so a
// save of another editor that is running just now keeps its own.
void removeStaleTemporaries(const QByteArray& file) {
    const QByteArray prefix = temporaryPrefix(file);
    const QByteArray folder = folderOf(file);
    const QByteArray namePrefix = prefix.mid(prefix.lastIndexOf('/') + 1);
    DIR* dir = ::opendir(folder.constData());
    if (!dir) return;
    const qint64 stale = QDateTime::currentSecsSinceEpoch() - 60;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (!name.startsWith(namePrefix) || name.size() != namePrefix.size() + kTemporaryLetters) continue;
        const QByteArray path = folder + '/' + name;
        struct stat st;
        if (::lstat(path.constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
            st.st_mtim.tv_sec < stale)
            ::unlink(path.constData());
    }
    ::closedir(dir);
}

// The old file is replaced only once the new content is wholly on disk: written to
// a temporary beside it, synced, given its mode, then renamed in its place. `atName` is
// what stood at the name when the save looked (nullptr: nothing); whatever stands there
// instead by the time of the rename is left alone. The rename itself never follows a link.
FileOutcome replaceWhole(const QByteArray& file, const QByteArray& bytes, mode_t mode, const struct stat* atName) {
    QByteArray temporary = temporaryPrefix(file) + QByteArray(kTemporaryLetters, 'X');
    const Descriptor fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!fd.valid()) return failed(reason(errno));
    const auto giveUp = [&](const QString& why) {
        ::unlink(temporary.constData());
        return failed(why);
    };
    if (!writeAt(fd.get(), bytes.constData(), bytes.size(), 0) || ::fchmod(fd.get(), mode) != 0 ||
        !syncToDisk(fd.get()))
        return giveUp(reason(errno));
    if (beforeOpeningOrReplacing) beforeOpeningOrReplacing();
    struct stat now;
    const bool taken = ::lstat(file.constData(), &now) == 0;
    if (taken != (atName != nullptr) || (taken && !sameInode(now, *atName))) return giveUp(kReplacedWhileSaving);
    if (::rename(temporary.constData(), file.constData()) != 0) return giveUp(reason(errno));
    // Taken after the rename, which changes the file's ctime (ext4, tmpfs), as a later look will see it.
    FileOutcome done;
    struct stat st;
    if (::fstat(fd.get(), &st) == 0) done.written = stampOf(st);
    removeStaleTemporaries(file);
    return done;
}

// A new file put in the old one's place would drop what belongs to the old one:
// its other names (hard links), its owner and group, and it needs a folder we
// may write to. Only when none of that is at stake is the file replaced whole.
bool replacingKeepsTheFile(const QByteArray& file, const struct stat& st) {
    if (st.st_nlink != 1 || st.st_uid != geteuid()) return false;
    const QByteArray folder = folderOf(file);
    struct stat dir;
    if (::stat(folder.constData(), &dir) != 0) return false;
    const gid_t newGroup = (dir.st_mode & S_ISGID) ? dir.st_gid : getegid();
    if (st.st_gid != newGroup) return false;
    // The effective IDs and capabilities decide, as they will for the rename.
    return ::faccessat(AT_FDCWD, folder.constData(), W_OK | X_OK, AT_EACCESS) == 0;
}

// Writes over the file itself, keeping its links, owner and mode: the very file `st`
// was taken of, never a link or another file put at its name since. The old bytes are
// kept first and put back if any step fails, so a failed save leaves the file as it was.
FileOutcome writeInPlace(const QByteArray& file, const QByteArray& bytes, const struct stat& st) {
    if (beforeOpeningOrReplacing) beforeOpeningOrReplacing();
    const Descriptor fd(openNow(file, O_RDWR | O_NOFOLLOW));
    if (!fd.valid()) return failed(errno == ELOOP ? kReplacedWhileSaving : reason(errno));
    struct stat opened;
    if (::fstat(fd.get(), &opened) != 0) return failed(reason(errno));
    if (!sameInode(opened, st)) return failed(kReplacedWhileSaving);
    if (!S_ISREG(opened.st_mode)) return failed(kNotRegularFile);
    QByteArray old;
    if (!readToEnd(fd.get(), old)) return failed(reason(errno));

    // What grows the file goes first: on a full disk that is the write that fails,
    // before any old byte has been touched.
    const qint64 common = std::min<qint64>(old.size(), bytes.size());
    const bool written = writeAt(fd.get(), bytes.constData() + common, bytes.size() - common, common) &&
                         writeAt(fd.get(), bytes.constData(), common, 0) &&
                         ::ftruncate(fd.get(), off_t(bytes.size())) == 0 && syncToDisk(fd.get());
    if (written) {
        FileOutcome done;
        if (::fstat(fd.get(), &opened) == 0) done.written = stampOf(opened);
        return done;
    }
    const int error = errno;
    writeAt(fd.get(), old.constData(), old.size(), 0);
    if (::ftruncate(fd.get(), off_t(old.size())) == 0) syncToDisk(fd.get());
    return failed(reason(error));
}

// The save's write. With `expected`, only over the file it was taken of.
FileOutcome writeOver(const QString& path, const QByteArray& bytes, const std::optional<FileStamp>* expected) {
    if (path.isEmpty()) return failed(reason(ENOENT));
    const QByteArray native = nativePath(path);
    struct stat name;
    if (::lstat(native.constData(), &name) != 0) {
        if (errno != ENOENT) return failed(reason(errno));
        // A new file is made whole beside where it goes, then put there.
        return replaceWhole(native, bytes, newFileMode(), nullptr);
    }
    struct stat st;
    const bool leads = ::stat(native.constData(), &st) == 0;  // a link to nothing leads nowhere
    if (!leads && errno != ENOENT) return failed(reason(errno));
    if (!S_ISLNK(name.st_mode) && !(leads && sameInode(name, st))) return failed(kReplacedWhileSaving);
    if (expected) {
        const FileStamp now = stampOfName(native, name, leads ? &st : nullptr);
        if (!*expected || !sameFile(**expected, now)) return failed(kReplacedWhileSaving);
        if (**expected != now) return failed(kChangedWhileSaving);
    }
    if (!leads) return replaceWhole(native, bytes, newFileMode(), &name);
    if (!S_ISREG(st.st_mode)) return failed(kNotRegularFile);  // a device or FIFO must stay what it is
    // A symbolic link stays a link: what is written, and where, is decided for the file it names.
    char* real = ::realpath(native.constData(), nullptr);
    if (!real) return failed(reason(errno));
    const QByteArray file(real);
    std::free(real);
    FileOutcome outcome = replacingKeepsTheFile(file, st) ? replaceWhole(file, bytes, st.st_mode & 07777, &st)
                                                          : writeInPlace(file, bytes, st);
    if (outcome.written && S_ISLNK(name.st_mode)) outcome.written->linkTarget = pathFromNative(file);
    return outcome;
}

}  // namespace

bool readToEnd(int fd, QByteArray& out, qint64 most) {
    out.clear();
    char buffer[65536];
    for (;;) {
        if (most >= 0 && out.size() > most) return true;
        const ssize_t got = ::pread(fd, buffer, sizeof buffer, off_t(out.size()));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return true;
        out.append(buffer, got);
    }
}

bool writeAt(int fd, const char* data, qint64 size, qint64 offset) {
    while (size > 0) {
        const ssize_t put = ::pwrite(fd, data, size_t(size), off_t(offset));
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) return false;
        if (put == 0) {
            errno = EIO;
            return false;
        }
        data += put;
        size -= put;
        offset += put;
    }
    return true;
}

QString reason(int error) {
    if (error == ENOSPC || error == EDQUOT) return kDiskFull;
    const QString why = qt_error_string(error);
    return why.isEmpty() ? QStringLiteral("unknown error") : why;
}

// Only a regular file has a length worth trusting: a device reads as 0 bytes
// however much it gives, and a pipe or FIFO has none until it is read.
std::optional<qint64> fileLength(const QString& path) {
    struct stat st;
    if (path.isEmpty() || ::stat(nativePath(path).constData(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return qint64(st.st_size);
}

FileContents readFile(const QString& path, qint64 most) {
    // Checked again on what was opened: the file may have been swapped since its length
    // was taken. Its bytes are taken whole, once, so nothing written meanwhile mixes in;
    // one byte past `most` tells a file longer than it says (one of /proc says 0 bytes).
    FileContents file;
    const QByteArray native = nativePath(path);
    // Whether the name is a link, asked before it is opened: a link put there later must
    // not pass for the file's own name at the next save.
    struct stat name;
    const QString linkTarget =
        ::lstat(native.constData(), &name) == 0 && S_ISLNK(name.st_mode) ? linkTargetOf(native) : QString();
    const Descriptor fd(openNow(native, O_RDONLY));
    struct stat st;
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0) {
        file.error = reason(errno);
        return file;
    }
    if (!S_ISREG(st.st_mode)) {
        file.error = kNotRegularFile;
        return file;
    }
    if (!readToEnd(fd.get(), file.bytes, most)) {
        file.error = reason(errno);
        return file;
    }
    file.longer = file.bytes.size() > most;
    if (file.longer) file.bytes.truncate(most);
    file.stamp = stampOf(st);
    file.stamp.linkTarget = linkTarget;
    return file;
}

std::optional<FileStamp> fileStamp(const QString& path) {
    const QByteArray native = nativePath(path);
    struct stat name;
    if (path.isEmpty() || ::lstat(native.constData(), &name) != 0) return std::nullopt;
    struct stat st;
    return stampOfName(native, name, ::stat(native.constData(), &st) == 0 ? &st : nullptr);
}

std::optional<QString> whyLeftAlone(const QString& path, qint64 largest) {
    const QByteArray native = nativePath(path);
    struct stat st;
    if (::lstat(native.constData(), &st) != 0) {
        if (errno == ENOENT) return std::nullopt;  // made afresh by the first write
        return reason(errno);
    }
    // A link is followed (dotfile managers keep settings so) to what it names.
    if (S_ISLNK(st.st_mode) && ::stat(native.constData(), &st) != 0) return QStringLiteral("a link to nothing");
    if (!S_ISREG(st.st_mode)) return QStringLiteral("not a regular file");
    if (st.st_size > largest) return QStringLiteral("far larger than any the editor writes");
    return std::nullopt;
}

FileOutcome writeFile(const QString& path, const QByteArray& bytes) { return writeOver(path, bytes, nullptr); }

FileOutcome rewriteFile(const QString& path, const QByteArray& bytes, const std::optional<FileStamp>& expected) {
    return writeOver(path, bytes, &expected);
}

FileOutcome replaceLinkWithFile(const QString& path, const QByteArray& bytes, const FileStamp& link,
                                quint32 permissions) {
    if (path.isEmpty()) return failed(reason(ENOENT));
    const QByteArray native = nativePath(path);
    struct stat name;
    if (::lstat(native.constData(), &name) != 0) {
        if (errno != ENOENT) return failed(reason(errno));
        return replaceWhole(native, bytes, mode_t(permissions & 07777), nullptr);  // gone: nothing to replace
    }
    struct stat st;
    if (!S_ISLNK(name.st_mode) ||
        !sameFile(link, stampOfName(native, name, ::stat(native.constData(), &st) == 0 ? &st : nullptr)))
        return failed(kReplacedWhileSaving);
    return replaceWhole(native, bytes, mode_t(permissions & 07777), &name);
}

}  // namespace platform::files

// The Qt services and the scripted ones both work on real files.
namespace platform {

FileOutcome Files::rewriteFile(const QString& path, const QByteArray& bytes, const std::optional<FileStamp>& expected) {
    return files::rewriteFile(path, bytes, expected);
}

FileOutcome Files::replaceLinkWithFile(const QString& path, const QByteArray& bytes, const FileStamp& link,
                                       quint32 permissions) {
    return files::replaceLinkWithFile(path, bytes, link, permissions);
}

}  // namespace platform
