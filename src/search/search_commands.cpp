/*
 * Holds the last search in state_ and runs the find commands from it on the pane's current view.
 * The dialog edits its own copy and signals changes back, so the search outlives it. F3 pressed
 * there comes back to findNext here.
 */
#include "search/search_commands.h"

#include "editor/edit_view.h"
#include "editor/editor_pane.h"
#include "platform/services.h"
#include "search/search_engine.h"

namespace search {

SearchCommands::SearchCommands(SearchContext context, QObject* parent) : QObject(parent), context_(context) {}

// The dialog searches the pane and asks through the main window's dialogs: it must not outlive them.
SearchCommands::~SearchCommands() { delete dialog_.data(); }

void SearchCommands::openDialog() {
    if (dialog_) {
        dialog_->show();
        dialog_->raise();
        dialog_->activateWindow();
        return;
    }
    dialog_ = new SearchDialog(state_, context_);
    // Each edit replaces the whole state, so changes made through state() while the dialog is open
    // are lost at the next edit.
    connect(dialog_, &SearchDialog::searchEdited, this, [this](const SearchState& search) { state_ = search; });
    connect(dialog_, &SearchDialog::findNextRequested, this, &SearchCommands::findNext);
    connect(dialog_, &SearchDialog::replaceAndFindNextRequested, this, &SearchCommands::replaceAndFindNext);
    // Closing deletes the dialog and clears dialog_, so the next open builds one from state_.
    dialog_->setAttribute(Qt::WA_DeleteOnClose);
    dialog_->showAndFocus();
}

void SearchCommands::closeDialog() {
    // During a running dialog command, done() postpones this close until the command ends.
    if (dialog_) dialog_->close();
}

void SearchCommands::notFound() {
    context_.dialogs.messageBox(context_.mainWindow, kNotFoundMessage, platform::MessageButtons::Ok);
}

void SearchCommands::findNext() {
    if (state_.findText.isEmpty()) return;
    if (!findNextIn(*context_.pane.current(), state_.findText, state_.ignoreCase)) notFound();
}

void SearchCommands::replaceAndFindNext() {
    if (state_.findText.isEmpty()) return;
    if (!replaceAndFindNextIn(*context_.pane.current(), state_.findText, state_.replaceText, state_.ignoreCase))
        notFound();
}

}  // namespace search
