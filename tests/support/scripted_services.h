#pragma once
// The services the unit tests run on: settings in memory, every sound, launch and
// message box recorded, dialog answers and random numbers scripted in advance,
// timers on a virtual clock that the test advances.

#include "platform/services.h"

#include <QList>
#include <QMap>
#include <QQueue>

#include <functional>
#include <optional>
#include <vector>

namespace testing {

// Thrown by endProgram: the handler stops where it stands and the test sees it.
// A test that expects it calls the handler itself: Qt's signal code is built
// without exceptions and would be left half done.
struct ProgramEnded {};

class VirtualClock;

class ScriptedTimer : public platform::Timer {
public:
    ScriptedTimer(VirtualClock& clock, int order) : clock_(clock), order_(order) {}
    ~ScriptedTimer() override;
    void setInterval(int ms) override;
    int interval() const override { return interval_; }
    void setEnabled(bool on) override;
    bool isEnabled() const override { return enabled_; }
    qint64 dueAt() const { return enabled_ ? due_ : -1; }  // the next tick's time, -1 when disabled

private:
    friend class VirtualClock;
    VirtualClock& clock_;
    int order_;
    int interval_ = 0;
    bool enabled_ = false;
    qint64 due_ = 0;
};

class VirtualClock {
public:
    qint64 now() const { return now_; }
    // Moves time on by `ms`, firing every tick that falls due, in time order
    // (timers due at the same moment fire in the order they were created).
    void advance(qint64 ms);

private:
    friend class ScriptedTimer;
    friend class ScriptedServices;
    qint64 now_ = 0;
    std::vector<ScriptedTimer*> timers_;
};

struct MessageRecord {
    QString prompt;
    platform::MessageButtons buttons;
    QString title;
};

// One object in every role.
class ScriptedServices : public platform::Clock,
                         public platform::SoundOutput,
                         public platform::SettingsStore,
                         public platform::Files,
                         public platform::Dialogs,
                         public platform::Screen,
                         public platform::Program,
                         public platform::Launcher {
public:
    ScriptedServices();

    // --- scripting and records -------------------------------------------
    QMap<QString, QString> settings;  // "app/section/key" -> value
    QStringList settingWrites;        // "section/key=value", in order
    QStringList soundsPlayed;
    QStringList soundsPreloaded;
    QList<QPair<QString, QStringList>> launches;
    QList<QUrl> urlsOpened;
    QList<MessageRecord> messages;
    QStringList notices;
    QQueue<platform::Answer> messageAnswers;  // when empty: OK
    // Runs while a message box is up, as the box's own event loop would let things run.
    std::function<void()> whileMessageShown;
    QList<platform::FileDialogRequest> fileDialogs;
    QQueue<std::optional<QString>> fileDialogAnswers;  // when empty: cancel
    QList<platform::FontDialogRequest> fontDialogs;
    QQueue<std::optional<platform::FontChoice>> fontDialogAnswers;
    QQueue<double> randomValues;  // when empty: a fixed pseudo-random sequence
    VirtualClock clock;
    QSize screenTwips{1024 * 15, 768 * 15};
    QSize availableTwips;                        // invalid: the whole screen
    bool windowsPlaceable = true;                // false: a Wayland compositor places the windows
    std::optional<QMargins> frame = QMargins();  // the window manager's frame: none, as without one
    QString programDir = QStringLiteral("/opt/tamayura");
    QString currentDir = QStringLiteral("/home/user");
    QString stateDir;  // where emergency copies go; none unless a test gives a folder
    QString arguments;
    bool argumentsAfterDashes = false;
    bool failWrites = false;                                // every write fails, as on a full disk
    std::function<void(const QString& path)> whileWriting;  // called as a write begins
    bool launchFails = false;                               // every program fails to start, as a missing one does
    bool openUrlFails = false;                              // the desktop has nothing to open a page with
    // Runs between a document's size check and its read, with the path: the test
    // may change or remove the real file there.
    std::function<void(const QString&)> beforeRead;
    // Runs once, after the editor's next write, done or not, with the path: there the test
    // changes the file as another program whose change lands just after the editor's own.
    std::function<void(const QString&)> afterWrite;
    int programEnds = 0;

    static QString key(const QString& app, const QString& section, const QString& key);
    QString stored(const QString& section, const QString& key) const;  // under "KazahanaSoft"

    // --- services ----------------------------------------------------------
    QString readSetting(const QString& app, const QString& section, const QString& key,
                        const QString& defaultValue) override;
    void writeSetting(const QString& app, const QString& section, const QString& key, const QString& value) override;
    void playSound(const QString& path) override { soundsPlayed << path; }
    void preloadSounds(const QStringList& paths) override { soundsPreloaded << paths; }
    bool launchProgram(const QString& program, const QStringList& arguments) override {
        launches.append({program, arguments});
        return !launchFails;
    }
    bool openUrl(const QUrl& url) override {
        urlsOpened << url;
        return !openUrlFails;
    }
    platform::Answer messageBox(QWidget* parent, const QString& prompt, platform::MessageButtons buttons,
                                const QString& title) override;
    void notice(QWidget*, const QString& prompt) override { notices << prompt; }
    std::optional<QString> fileDialog(QWidget* parent, const platform::FileDialogRequest& request) override;
    std::optional<platform::FontChoice> fontDialog(QWidget* parent,
                                                   const platform::FontDialogRequest& request) override;
    std::unique_ptr<platform::Timer> createTimer() override;
    double random() override;
    platform::Twips twips() override { return {15, 15}; }
    QSize screenSizeTwips() override { return screenTwips; }
    QSize availableSizeTwips() override { return availableTwips.isValid() ? availableTwips : screenTwips; }
    bool placesWindows() override { return windowsPlaceable; }
    std::optional<QMargins> frameExtents(QWidget*) override { return frame; }
    QString programDirectory() override { return programDir; }
    QString currentDirectory() override { return currentDir; }
    QString stateDirectory() override { return stateDir; }
    CommandLine commandLine() override { return {arguments, argumentsAfterDashes}; }
    std::optional<qint64> fileLength(const QString& path) override;
    platform::FileContents readFile(const QString& path, qint64 most) override;
    std::optional<platform::FileStamp> fileStamp(const QString& path) override;
    platform::FileOutcome writeFile(const QString& path, const QByteArray& bytes) override;
    platform::FileOutcome rewriteFile(const QString& path, const QByteArray& bytes,
                                      const std::optional<platform::FileStamp>& expected) override;
    platform::FileOutcome replaceLinkWithFile(const QString& path, const QByteArray& bytes,
                                              const platform::FileStamp& link, quint32 permissions) override;
    [[noreturn]] void endProgram() override;

private:
    platform::FileOutcome written(const QString& path, const std::function<platform::FileOutcome()>& write);
    int timersCreated_ = 0;
    quint32 seed_ = 12345;
};

}  // namespace testing
