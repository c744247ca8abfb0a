#pragma once
// The emergency copies of unsaved documents, one per running editor, in a folder of
// the user's (under $XDG_STATE_HOME). Each copy has a lock beside it that its editor
// holds for as long as it runs: a copy whose lock is free was left by an editor that
// ended without saving, and is offered at the next start. Plain POSIX calls only, so
// the copy can still be written as the process exits.
//
// The copies hold unsaved text, so the folder must be the user's alone: it is used
// only when it is a real folder (not a link), owned by the user, and closed to others
// (its mode is narrowed to 0700 when it is the user's). Everything in it is reached
// through the folder once opened, made with O_EXCL under a name nobody can guess,
// and read only when it is a regular file of the user's.

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <mutex>
#include <optional>
#include <vector>

namespace platform {

// What a copy holds: the text as the document had it, and where it would be saved.
struct RecoveredDocument {
    QString path;  // the file it would be saved to, its bytes as native_path.h keeps them; empty when untitled
    QString title;
    QString lineBreak;
    QString text;
    QDateTime written;
    QDateTime changed;  // the last change to the text; invalid in a copy that did not say
};

QByteArray encodeRecovery(const RecoveredDocument& document);
std::optional<RecoveredDocument> decodeRecovery(const QByteArray& bytes);

class RecoveryFiles {
public:
    // `folder` is made when the first copy is written; an empty one keeps no copies.
    explicit RecoveryFiles(QString folder);
    ~RecoveryFiles();  // lets go of the lock; the copy stays, unless removed
    RecoveryFiles(const RecoveryFiles&) = delete;
    RecoveryFiles& operator=(const RecoveryFiles&) = delete;

    // Writes this editor's copy whole, in place of the last one (never half a copy).
    // Safe from any thread, one writer at a time. Empty when written, else why not,
    // in words for the user.
    QString write(const QByteArray& bytes);
    // Makes the folder and this editor's lock ahead of the first copy: empty when a
    // copy can be written, else why not.
    QString prepare();
    // Removes this editor's copy, if there is one.
    void remove();

    // A copy another editor left behind when it ended: its lock is free.
    struct Orphan {
        QString name;  // in the folder, without its ".txt"
        RecoveredDocument document;
    };
    // The newest such copy, which this editor then holds until it takes, drops or
    // releases it. Locks whose copy is gone and whose editor has ended go on the way.
    std::optional<Orphan> takeNewestOrphan();
    // Done with an orphan taken: its copy and lock go.
    void drop(const Orphan& orphan);
    // Not taken, not declined: it stays for the next start.
    void release();

    QString folder() const { return folder_; }
    QString file() const;  // this editor's copy

private:
    // The folder, opened and checked once; -1 with `why` when it cannot be used.
    int openFolder(bool create, QString* why);
    QString ensureLocked();

    QString folder_;
    QByteArray id_;          // this editor's copy and lock are named by it
    int folderFd_ = -1;      // the folder as checked, whatever its name leads to later
    int lockFd_ = -1;        // held for the editor's life once a copy is written
    int orphanLockFd_ = -1;  // held while an orphan is offered
    std::mutex writing_;
};

}  // namespace platform
