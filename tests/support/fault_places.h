#pragma once
// Places where writing fails as it does on users' machines: a file system that
// is full or read-only (a small tmpfs, which only root may mount), and file
// permissions that hold even for root while a DacRefused is alive.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <linux/capability.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace testing {

inline bool runningAsRoot() { return geteuid() == 0; }

// While alive, the calling thread obeys file permissions, also as root (it gives
// up the capabilities that override them, and takes them back at the end).
class DacRefused {
public:
    DacRefused() {
        if (syscall(SYS_capget, &header_, saved_) != 0) return;
        __user_cap_data_struct reduced[2];
        std::memcpy(reduced, saved_, sizeof reduced);
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        active_ = syscall(SYS_capset, &header_, reduced) == 0;
    }
    ~DacRefused() {
        if (active_) syscall(SYS_capset, &header_, saved_);
    }
    bool active() const { return active_ || !runningAsRoot(); }
    DacRefused(const DacRefused&) = delete;
    DacRefused& operator=(const DacRefused&) = delete;

private:
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2]{};
    bool active_ = false;
};

// A small tmpfs of its own, unmounted at the end. mounted() is false when this
// process may not mount (not root, or a container that forbids it); why() says why.
class SmallFileSystem {
public:
    explicit SmallFileSystem(const char* size = "size=64k") {
        if (!dir_.isValid()) {
            why_ = QStringLiteral("no temporary directory");
            return;
        }
        if (::mount("tmpfs", QFile::encodeName(dir_.path()).constData(), "tmpfs", 0, size) != 0) {
            why_ = QStringLiteral("cannot mount a tmpfs here (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        mounted_ = true;
    }
    ~SmallFileSystem() {
        if (mounted_) ::umount2(QFile::encodeName(dir_.path()).constData(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool mounted() const { return mounted_; }
    QString why() const { return why_; }
    QString path(const QString& name) const { return dir_.filePath(name); }
    QStringList entries() const {
        return QDir(dir_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    // Writes until the file system has no byte left.
    bool fill() const {
        QFile filler(path(QStringLiteral("filler")));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return false;
        const QByteArray block(512, 'f');
        while (filler.write(block) == block.size()) {}
        return filler.error() != QFileDevice::NoError;
    }
    bool makeReadOnly() const {
        return ::mount(nullptr, QFile::encodeName(dir_.path()).constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) ==
               0;
    }

private:
    QTemporaryDir dir_;
    bool mounted_ = false;
    QString why_;
};

}  // namespace testing
