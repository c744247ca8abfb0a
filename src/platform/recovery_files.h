#pragma once
// The emergency copies of unsaved documents, one per running editor, in a folder of
// the user's (under $XDG_STATE_HOME). Each copy has a lock beside it that its editor
// holds for as long as it runs: a copy whose lock is free was left by an editor that
// ended without saving, and is offered at the next start. Plain POSIX calls only, so
// the copy can still be written as the process exits.

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <mutex>
#include <optional>
#include <vector>

namespace platform {

// What a copy holds: the text as the document had it, and where it would be saved.
struct RecoveredDocument {
    QString path;  // the file it would be saved to; empty for an untitled document
    QString title;
    QString lineBreak;
    QString text;
    QDateTime written;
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
    // Safe from any thread, one writer at a time; false when it could not be written.
    bool write(const QByteArray& bytes);
    // Removes this editor's copy, if there is one.
    void remove();

    // A copy another editor left behind when it ended: its lock is free.
    struct Orphan {
        QString file;
        RecoveredDocument document;
    };
    // The newest such copy, which this editor then holds until it takes or drops it.
    std::optional<Orphan> takeNewestOrphan();
    // Done with an orphan taken: its copy and lock go.
    void drop(const Orphan& orphan);

    QString folder() const { return folder_; }
    QString file() const;  // this editor's copy

private:
    bool ensureLocked();

    QString folder_;
    QByteArray id_;          // this editor's copy and lock are named by it
    int lockFd_ = -1;        // held for the editor's life once a copy is written
    int orphanLockFd_ = -1;  // held while an orphan is offered
    std::mutex writing_;
};

}  // namespace platform
