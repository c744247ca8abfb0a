#pragma once
// Which file a name stood for, and as what content: what a document remembers of the
// file it was read from or written to, and what a save compares before it writes.

#include <QString>
#include <QtGlobal>

namespace platform {

// Another program that writes the file, or puts another in its place, changes it.
struct FileStamp {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;    // the last modification, in nanoseconds since the epoch
    qint64 changedNs = 0;     // the last change of content or attributes: no program can set it back
    quint32 permissions = 0;  // the mode's permission bits
    // When the name is a symbolic link: the file it leads to (or, leading nowhere, what the
    // link says); empty when the name is the file's own.
    QString linkTarget;
    bool operator==(const FileStamp& o) const {
        return device == o.device && inode == o.inode && size == o.size && modifiedNs == o.modifiedNs &&
               changedNs == o.changedNs && permissions == o.permissions && linkTarget == o.linkTarget;
    }
    bool operator!=(const FileStamp& o) const { return !(*this == o); }
};

}  // namespace platform
