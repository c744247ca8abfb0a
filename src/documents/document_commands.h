#pragma once
// The file menu's document commands: new, open (from the menu and from the
// command line), overwrite save, save as, save and exit, and the choice of the
// helper application that takes files too large for the editor. They work on the
// document and its views; a command that does not complete leaves the document as
// it was.

#include <QByteArray>
#include <QObject>
#include <QString>

#include <optional>

class QWidget;

namespace editor {
class EditorPane;
}
namespace platform {
class Dialogs;
class Files;
class Launcher;
class Program;
struct FileOutcome;
}  // namespace platform
namespace settings {
class SettingsFile;
}

namespace documents {

class Document;

class DocumentCommands : public QObject {
    Q_OBJECT
public:
    // `owner` owns the messages and dialogs the commands show.
    DocumentCommands(platform::Files& files, platform::Dialogs& dialogs, platform::Program& program,
                     platform::Launcher& launcher, settings::SettingsFile& settingsFile, Document& document,
                     editor::EditorPane& pane, QWidget* owner);

    // Asks before a modified document is thrown away; false when the user keeps it.
    enum class DiscardFor { New, Open, Exit };
    bool mayDiscardChanges(DiscardFor what);

    // Returns false when the user kept the modified document.
    bool newDocument();
    // The user chooses the file in the open dialog. A file that is not loaded leaves
    // the document as it was.
    void openFromMenu();
    // The file named on the command line, before any document is shown. One that is
    // not loaded leaves a document with no save target; save as proposes its path.
    void openFromCommandLine(const QString& path);
    // Writes the document's own file; NothingToSave for a document that has none,
    // whatever the menu says. NotSaved: the write failed, or the user kept the
    // document rather than lose characters.
    enum class SaveResult { Saved, NothingToSave, NotSaved };
    SaveResult save();
    void saveAs();
    void saveAndExit();
    void chooseHelper();

signals:
    // Save and exit has saved: the window closes, with its usual close query.
    void closeRequested();
    // A save is about to write the text to its file. A file written in place is
    // torn by a crash half-way; a copy of the text kept first puts it right.
    void aboutToWrite();

private:
    enum class OpenFrom { Menu, CommandLine };
    void open(const QString& path, OpenFrom from);
    enum class Loaded { Yes, Unreadable, TooLarge };
    Loaded load(const QString& path);
    void handOffLargeFile(const QString& path, OpenFrom from);
    // The text as the file will hold it. Asks first when characters would become
    // "?", and when the file would be too large for the editor to open again;
    // nullopt when the user keeps the document unsaved.
    std::optional<QByteArray> bytesToSave();
    // Whether the write to `path` was done; when not, tells the user why.
    bool succeeded(const QString& path, const platform::FileOutcome& written);

    platform::Files& files_;
    platform::Dialogs& dialogs_;
    platform::Program& program_;
    platform::Launcher& launcher_;
    settings::SettingsFile& settingsFile_;
    Document& document_;
    editor::EditorPane& pane_;
    QWidget* owner_;
};

}  // namespace documents
