#pragma once
// Keeps an emergency copy of the document while it holds unsaved changes, so that
// an editor killed, cut off from its display or ended with the session loses at
// most the last few seconds of typing: written every few seconds while the text
// changes, at once when the end comes, removed when the document is saved,
// discarded or closed. At the next start the copy is offered back.

#include "platform/recovery_files.h"

#include <QDateTime>
#include <QObject>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

class QWidget;

namespace editor {
class EditorPane;
}
namespace platform {
class Clock;
class Dialogs;
class Program;
class Timer;
}  // namespace platform

namespace documents {

class Document;

class RecoveryKeeper : public QObject {
    Q_OBJECT
public:
    static constexpr int kCopyIntervalMs = 5000;

    // Copies go to the program's state folder; none when it has none.
    RecoveryKeeper(platform::Clock& clock, platform::Dialogs& dialogs, platform::Program& program, Document& document,
                   editor::EditorPane& pane, QWidget* owner);
    ~RecoveryKeeper() override;  // a copy still there stays for the next start

    // At start, before the file the command line names (if any) is opened: offers the
    // newest copy an editor left behind. Taken, it becomes the shown document, modified
    // and untitled, with save as proposing its old path, and the named file is not
    // opened (the question says so). Declined with キャンセル, it is deleted; a box closed
    // otherwise keeps it for the next start.
    enum class Offer { None, Taken, Declined, Kept };
    Offer offerLeftCopy(const std::optional<QString>& namedFile);
    // The end has come with unsaved changes and nobody to ask, or a save is about to
    // write over the file: the copy, now, on disk.
    void keepNow();
    // The window closed with the user's consent (or nothing to lose): no copy is owed.
    void closedCleanly();
    // What the keeper follows: the text was edited; the document became modified or clean.
    void documentChanged();
    void modifiedChanged(bool modified);

    QString copyFile() const { return files_.file(); }

private:
    void tick();
    QByteArray snapshot() const;
    // Once a run: the user learns that unsaved text has no copy on disk, and why.
    void tellCopyFails(const QString& why);

    // The one thread that puts copies on disk, so that typing never waits for it.
    class Writer {
    public:
        // A copy that could not be written is told to the keeper, on its own thread.
        Writer(platform::RecoveryFiles& files, RecoveryKeeper& keeper);
        ~Writer();  // does what was asked last, then stops
        void keep(QByteArray bytes);
        void discard();
        // The same, done before returning, in place of anything still asked.
        void keepNow(const QByteArray& bytes);
        void discardNow();

    private:
        void run();
        void apply(const std::optional<QByteArray>& copy);
        platform::RecoveryFiles& files_;
        RecoveryKeeper& keeper_;
        std::mutex mutex_;     // guards wish_ and stop_
        std::mutex applying_;  // held while a wish is put on disk
        std::condition_variable wake_;
        std::optional<std::optional<QByteArray>> wish_;  // a copy of these bytes, or none
        bool stop_ = false;
        std::thread thread_;
    };

    platform::Dialogs& dialogs_;
    platform::Program& program_;
    Document& document_;
    editor::EditorPane& pane_;
    QWidget* owner_;
    platform::RecoveryFiles files_;
    Writer writer_;
    std::unique_ptr<platform::Timer> timer_;
    bool changedSinceCopy_ = false;
    bool closed_ = false;
    bool toldCopyFails_ = false;
    bool copyFolderReady_ = false;
    QDateTime lastChange_;  // of the text, for the offer to show
    QString takenPath_;     // the file of a copy taken, until the document has one of its own
};

}  // namespace documents
