#pragma once
// What the editor takes from the platform, in a few interfaces by role: timers and
// random numbers, sound, the settings store, files, dialogs and message boxes, the
// screen and its frames, the running program, and the launch of others. Each class
// takes the ones it uses. The Qt implementation is what users run, the scripted one
// (tests/support) is what the unit tests run; windows and controls are real widgets in both.

#include "platform/file_stamp.h"
#include "platform/twips.h"

#include <QByteArray>
#include <QMargins>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>
#include <type_traits>

class QWidget;

namespace platform {

// A message box's buttons, and what the user answered. A box with キャンセル may also
// be closed without either button (its close box, Alt+F4, the session's end): that is
// no OK, and no explicit キャンセル either.
enum class MessageButtons { Ok, OkCancel, OkCancelDefaultCancel };
enum class Answer { Ok, Cancel, Closed };

// A timer: while running it emits timeout() every interval. Stopping and starting it
// again restarts the countdown; so does a new interval given to a running timer. A
// QTimer for users; a timer on a virtual clock for the tests.
class Timer : public QObject {
    Q_OBJECT
public:
    virtual void setInterval(int ms) = 0;
    virtual int interval() const = 0;
    virtual void setEnabled(bool on) = 0;
    virtual bool isEnabled() const = 0;

signals:
    void timeout();
};

// What a file dialog is asked to show; it answers with the chosen path.
struct FileDialogRequest {
    enum Kind { Open, Save };
    FileDialogRequest(Kind kind, QString title, QString filter, QString fileName = QString())
        : kind(kind), title(std::move(title)), filter(std::move(filter)), fileName(std::move(fileName)) {}
    Kind kind;
    QString title;     // empty: the dialog's own default title
    QString filter;    // "description|pattern|description|pattern"
    QString fileName;  // proposed path or name; empty: none
};
struct FontDialogRequest {
    QString fontName;
    double fontSize = 0;
};
// An accepted dialog carries its choice; nullopt means the user cancelled.
struct FontChoice {
    QString name;
    double size = 0;
};

// What an operation on a file gave: done, or why not, in words for the user.
struct FileOutcome {
    QString error;  // empty: done
    // A write that was done: the file as it left it, taken from the written file itself,
    // so that a change another program makes just after is not taken for the editor's own.
    std::optional<FileStamp> written;
    bool ok() const { return error.isEmpty(); }
};

// A file read at once, up to a length: its bytes as they were when it was opened, and
// which file and content that was; `longer` when it held more than was asked for.
struct FileContents : FileOutcome {
    QByteArray bytes;
    FileStamp stamp;
    bool longer = false;
};

// Timers and random numbers.
class Clock {
public:
    virtual ~Clock() = default;
    virtual std::unique_ptr<Timer> createTimer() = 0;
    // Uniform in [0, 1); the same sequence on every run.
    virtual double random() = 0;
};

// The keystroke sounds.
class SoundOutput {
public:
    virtual ~SoundOutput() = default;
    // Returns at once; starting a sound stops the one playing; a path that cannot be
    // played gives the platform's alert sound.
    virtual void playSound(const QString& path) = 0;
    // Decodes these files ahead of time so a later play does not wait for the disk.
    virtual void preloadSounds(const QStringList& paths) = 0;
};

// The per-user settings store; every write is on disk when it returns.
class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    virtual QString readSetting(const QString& app, const QString& section, const QString& key,
                                const QString& defaultValue) = 0;
    virtual void writeSetting(const QString& app, const QString& section, const QString& key, const QString& value) = 0;
};

// Files.
class Files {
public:
    virtual ~Files() = default;
    // nullopt when it cannot be measured (not there, or no regular file).
    virtual std::optional<qint64> fileLength(const QString& path) = 0;
    // Only a regular file is read; anything else is refused at once, without waiting on it.
    // At most `most` bytes, whatever the file says its length is (a file of /proc says 0).
    virtual FileContents readFile(const QString& path, qint64 most) = 0;
    // What the name stands for now (a link followed; a link to nothing gives only where it
    // says it leads); nullopt when nothing is there.
    virtual std::optional<FileStamp> fileStamp(const QString& path) = 0;
    // Writes the bytes as the whole new content, replacing the old file only when all
    // were written; a write that fails leaves the old file as it was. A symbolic link is
    // followed, and stays.
    virtual FileOutcome writeFile(const QString& path, const QByteArray& bytes) = 0;
    // As writeFile, but only over the file `expected` was taken of (nullopt: none was
    // there): when the name stands for another file now, or the file has changed since,
    // nothing is written. A file that is gone is made afresh.
    virtual FileOutcome rewriteFile(const QString& path, const QByteArray& bytes,
                                    const std::optional<FileStamp>& expected);
    // Puts a file of its own at a name that is the symbolic link `link` was taken of,
    // with these permission bits, replacing the link: what it leads to is left untouched.
    // When the name leads elsewhere now, nothing is written.
    virtual FileOutcome replaceLinkWithFile(const QString& path, const QByteArray& bytes, const FileStamp& link,
                                            quint32 permissions);
    // (Those two are the real file access, file_access.cpp, unless an implementation says otherwise.)
};

// Message boxes and the common dialogs, modal.
class Dialogs {
public:
    virtual ~Dialogs() = default;
    // An empty title shows the program's title.
    virtual Answer messageBox(QWidget* parent, const QString& prompt, MessageButtons buttons,
                              const QString& title = QString()) = 0;
    // A box with OK that returns at once and takes no focus: news that comes while the
    // user types, whose keys go on to the text.
    virtual void notice(QWidget* parent, const QString& prompt) = 0;
    // nullopt when the user cancels.
    virtual std::optional<QString> fileDialog(QWidget* parent, const FileDialogRequest& request) = 0;
    virtual std::optional<FontChoice> fontDialog(QWidget* parent, const FontDialogRequest& request) = 0;
};

// The screen the windows go on, and the frames a window manager draws around them.
class Screen {
public:
    virtual ~Screen() = default;
    // How many twips a pixel is, across and down: 1440 / the screen's logical DPI.
    virtual Twips twips() = 0;
    virtual QSize screenSizeTwips() = 0;
    // The part of the screen a window may take: the screen without the desktop's panels.
    virtual QSize availableSizeTwips() = 0;
    // Whether a program may put its window at a place: not on Wayland, where the
    // compositor places every window.
    virtual bool placesWindows() = 0;
    // The frame the window manager will draw around this top-level window, in pixels,
    // known before it is first shown; no margins without a window manager. nullopt
    // when it is known only once the window is mapped.
    virtual std::optional<QMargins> frameExtents(QWidget* window) = 0;
};

// The running program: its folders, what it was started with, and its end.
class Program {
public:
    virtual ~Program() = default;
    virtual QString programDirectory() = 0;  // without trailing separator
    virtual QString currentDirectory() = 0;
    // The user's folder for the editor's own state (emergency copies); empty: none is kept.
    virtual QString stateDirectory() = 0;
    // The argument text after the program's name, as one line: a name with spaces
    // arrives whole even when a shell split it. After "--" nothing in it is an option.
    struct CommandLine {
        QString text;
        bool afterDashes = false;
    };
    virtual CommandLine commandLine() = 0;
    // Stops the program at once, without a close.
    [[noreturn]] virtual void endProgram() = 0;
};

// Other programs and the desktop's handlers.
class Launcher {
public:
    virtual ~Launcher() = default;
    // A program started with the arguments as they are, never through a shell; false
    // when it could not be started (missing, not executable).
    virtual bool launchProgram(const QString& program, const QStringList& arguments) = 0;
    // A document, web page or mail address handed to the desktop; false when nothing took it.
    virtual bool openUrl(const QUrl& url) = 0;
};

// What the composition root takes: one object per role, which it hands on role by role.
// Built from one object that plays every role, as the Qt services and the scripted
// ones do.
struct Services {
    // Not explicit: a window is built on the services as `MainWindow window(services)`.
    template <class EveryRole, std::enable_if_t<std::is_base_of_v<Clock, EveryRole>, int> = 0>
    Services(EveryRole& all)
        : clock(all),
          sound(all),
          settingsStore(all),
          files(all),
          dialogs(all),
          screen(all),
          program(all),
          launcher(all) {}

    Clock& clock;
    SoundOutput& sound;
    SettingsStore& settingsStore;
    Files& files;
    Dialogs& dialogs;
    Screen& screen;
    Program& program;
    Launcher& launcher;
};

}  // namespace platform
