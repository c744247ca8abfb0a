#pragma once
// The search and replace dialog: modeless, so the user goes on editing in the
// main window while it stays open. It keeps no state besides its controls; it edits
// the last search, which the search commands own. F3 and Ctrl+F3 pressed in it ask
// for the same find commands as the main window's.

#include "platform/twips.h"

#include <QDialog>
#include <QLineEdit>
#include <QString>

class QCheckBox;
class QLabel;
class QPushButton;

namespace editor {
class EditorPane;
}
namespace platform {
class Dialogs;
}

namespace search {

// What every search path tells the user when nothing more is found.
inline const QString kNotFoundMessage = QStringLiteral("見つかりませんでした。");

// The last search, which the dialog edits and F3 and Ctrl+F3 go on with; never stored.
struct SearchState {
    QString findText;  // the last non-empty search text
    QString replaceText;
    bool ignoreCase = false;
};

// Where the dialog and the search commands search (the pane's shown view), and whom they tell.
struct SearchContext {
    const editor::EditorPane& pane;
    platform::Dialogs& dialogs;
    platform::Twips twips;
    QWidget* mainWindow;  // the dialog's owner; the focus goes back there
};

// A single-line field that reports a click on it once its own mouse handling is done.
class ClickField : public QLineEdit {
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

class SearchDialog : public QDialog {
    Q_OBJECT
public:
    // Starts from the last search; tells each edit of it by searchEdited.
    SearchDialog(const SearchState& lastSearch, SearchContext context);

    // Fills the controls from the editor state, shows the dialog and puts the
    // focus into the search field. Runs once, right after creation.
    void showAndFocus();

    // Every close comes through here (OK, Esc, the close box, the main window's close).
    // While a command of the dialog runs, its message box may be up with an event loop
    // of its own, in which a screen reader or the session can still close the dialog:
    // the close then waits until the command is done, rather than destroy the box
    // under its own loop.
    void done(int result) override;

    // Controls.
    QLabel* fieldLabels[2] = {};
    ClickField* findField = nullptr;
    ClickField* replaceField = nullptr;
    QCheckBox* ignoreCaseBox = nullptr;
    QPushButton* findButton = nullptr;
    QPushButton* replaceButton = nullptr;
    QPushButton* replaceAllButton = nullptr;
    QPushButton* okButton = nullptr;

signals:
    // F3 and Ctrl+F3 pressed in the dialog: the main window's find commands, run once.
    void findNextRequested();
    void replaceAndFindNextRequested();
    // The search text, the replacement or the case switch changed.
    void searchEdited(const SearchState& search);

protected:
    // The event filter: sees each key before the focus widget.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void setActionsEnabled(bool on);

    void findTextEdited(const QString& text);
    void replaceTextEdited(const QString& text);
    void ignoreCaseToggled(bool checked);
    void findClicked();
    void replaceClicked();
    void replaceAllClicked();
    void previewF3(Qt::KeyboardModifiers modifiers);

    // Found: the main window's current view gets the focus. Not found: the user is told.
    void afterFind(bool found);

    // Marks a command running for as long as it lives; a close asked meanwhile follows it.
    class Running {
    public:
        explicit Running(SearchDialog& dialog) : dialog_(dialog) { ++dialog_.running_; }
        ~Running();
        Running(const Running&) = delete;
        Running& operator=(const Running&) = delete;

    private:
        SearchDialog& dialog_;
    };

    SearchState search_;
    SearchContext context_;
    int running_ = 0;
    bool closeWaiting_ = false;
};

}  // namespace search
