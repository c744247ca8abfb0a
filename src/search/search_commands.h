#pragma once
// The main window's three search commands: open the search dialog (Ctrl+F),
// find next (F3) and replace and find next (Ctrl+F3). The two find commands
// work on the last search text, with or without the dialog.

#include "search/search_dialog.h"

#include <QObject>
#include <QPointer>

namespace search {

class SearchCommands : public QObject {
    Q_OBJECT
public:
    explicit SearchCommands(SearchContext context, QObject* parent = nullptr);
    ~SearchCommands() override;

    // The last search; a test or a later command may set it without the dialog.
    SearchState& state() { return state_; }
    const SearchState& state() const { return state_; }

    // Creates and shows the dialog, or brings the open one to the front as the user left it.
    void openDialog();
    void closeDialog();

    // Silent while there is no search text; otherwise tells the user when nothing is found.
    void findNext();
    void replaceAndFindNext();

    SearchDialog* dialog() const { return dialog_; }

private:
    void notFound();

    SearchState state_;
    SearchContext context_;
    QPointer<SearchDialog> dialog_;
};

}  // namespace search
