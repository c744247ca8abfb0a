#pragma once
// The file menu's document commands: new, open (from the menu and from the
// command line), overwrite save, save as, save and exit, and the choice of the
// helper application that takes files too large for the editor.

#include <QByteArray>
#include <QString>

#include <optional>

namespace editor {
class EditorPane;
}
namespace platform {
class CommonDialog;
class EditView;
class Services;
}

namespace settings {
class SettingsFile;
}

namespace documents {

class DocumentWindow;

class DocumentCommands {
public:
    // The document's state as the main window keeps it.
    struct Document {
        bool& modified;
        QString& docTitle;
    };

    DocumentCommands(platform::Services& services, settings::SettingsFile& settingsFile, Document document,
                     editor::EditorPane& views, platform::CommonDialog& dialog, DocumentWindow& window);

    // Asks before a modified document is thrown away; false when the user keeps it.
    enum class DiscardFor { New, Open, Exit };
    bool mayDiscardChanges(DiscardFor what);

    // Returns false when the user kept the modified document.
    bool newDocument();
    // From the menu the file is chosen in the open dialog; from the command line it is
    // the file the dialog's FileName already names.
    enum class OpenFrom { Menu, CommandLine };
    void open(OpenFrom from);
    // NotSaved: the write failed, or the user kept the document rather than lose characters.
    enum class SaveResult { Saved, NothingToSave, NotSaved };
    SaveResult overwriteSave();
    void saveAs();
    void saveAndExit();
    void chooseHelper();

private:
    // The shown document's name and save target, kept while an open may fail.
    struct Identity {
        QString fileName;
        QString docTitle;
    };

    platform::EditView* current() const;
    void restore(const Identity& shown);
    bool read();  // false when the file could not be read
    void largeFile(bool commandLine, const Identity& shown);
    // The current view's text as the file will hold it. Asks first when characters
    // would become "?"; nullopt when the user keeps the document unsaved.
    std::optional<QByteArray> bytesToSave();
    // On failure tells the user and returns false.
    bool write(const QString& path, const QByteArray& bytes);
    void markClean(const QString& title);

    platform::Services& services_;
    settings::SettingsFile& settingsFile_;
    Document document_;
    editor::EditorPane& views_;
    platform::CommonDialog& dialog_;
    DocumentWindow& window_;
};

}  // namespace documents
