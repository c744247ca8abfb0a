#pragma once
// The platform services users run: QSettings, SDL2, QProcess, Qt's dialogs,
// precise QTimers, the screen's real facts.

#include "platform/services.h"

#include <memory>
#include <random>

namespace platform {

class SoundPlayer;

// One object in every role.
class QtServices : public Clock,
                   public SoundOutput,
                   public SettingsStore,
                   public Files,
                   public Dialogs,
                   public Screen,
                   public Program,
                   public Launcher {
public:
    // `arguments` are the program's command-line arguments after its name, as the system
    // gave them (bytes: a file's name need not be UTF-8), less what Qt took for itself.
    // `afterDashes`: the command line had "--", after which no name is an option.
    explicit QtServices(QList<QByteArray> arguments = {}, bool afterDashes = false);
    ~QtServices() override;

    // The settings file, for the README and for tests that read it back.
    static QString settingsFilePath(const QString& app);

    QString readSetting(const QString& app, const QString& section, const QString& key,
                        const QString& defaultValue) override;
    void writeSetting(const QString& app, const QString& section, const QString& key, const QString& value) override;
    void playSound(const QString& path) override;
    void preloadSounds(const QStringList& paths) override;
    bool launchProgram(const QString& program, const QStringList& arguments) override;
    bool openUrl(const QUrl& url) override;
    Answer messageBox(QWidget* parent, const QString& prompt, MessageButtons buttons, const QString& title) override;
    void notice(QWidget* parent, const QString& prompt) override;
    std::optional<QString> fileDialog(QWidget* parent, const FileDialogRequest& request) override;
    std::optional<FontChoice> fontDialog(QWidget* parent, const FontDialogRequest& request) override;
    std::unique_ptr<Timer> createTimer() override;
    double random() override;
    Twips twips() override;
    QSize screenSizeTwips() override;
    QSize availableSizeTwips() override;
    bool placesWindows() override;
    std::optional<QMargins> frameExtents(QWidget* window) override;
    QString programDirectory() override;
    QString currentDirectory() override;
    QString stateDirectory() override;
    CommandLine commandLine() override;
    std::optional<qint64> fileLength(const QString& path) override;
    FileContents readFile(const QString& path, qint64 most) override;
    std::optional<FileStamp> fileStamp(const QString& path) override;
    FileOutcome writeFile(const QString& path, const QByteArray& bytes) override;
    [[noreturn]] void endProgram() override;

private:
    SoundPlayer& sound();
    // Whether the settings file may be read and written; says once on stderr when not.
    bool settingsFileUsable(const QString& file);

    std::unique_ptr<SoundPlayer> sound_;  // started on the first sound, never before the window
    std::mt19937 random_;                 // default seed: the same sequence every run
    bool settingsRefusalTold_ = false;
    QList<QByteArray> arguments_;
    bool afterDashes_ = false;
};

// Where the program's own files (sounds, readme) are: beside the executable when
// built, in share/tamayura of its prefix when installed.
QString programFilesDirectory(const QString& executableDirectory);

}  // namespace platform
