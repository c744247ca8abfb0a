/*
 * Joins two edit views into one pane in which wordWrap_ alone decides which view is current.
 * Signals from both views pass through here: edits are dropped while quiet_ is set, typed
 * characters and input modes unless they come from the current view. Only the current view's text
 * counts, as each switch overwrites the other's.
 */
#include "editor/editor_pane.h"

#include "platform/fonts.h"

#include <QScopedValueRollback>

namespace editor {

EditorPane::EditorPane(QWidget* parent)
    : QWidget(parent), font_(platform::makeFont(QStringLiteral("ＭＳ ゴシック"), 9)) {
    // The views are made in their font: one made in the default font lays its empty text
    // out in it, with a Japanese fallback looked up, only to do it all again.
    setFont(font_);
    for (EditView*& view : views_) {
        view = new EditView(this);
        view->setFont(font_);
        view->setAccessibleName(QStringLiteral("本文"));
        connect(view, &EditView::textEdited, this, [this] {
            if (!quiet_) emit textEdited();
        });
        connect(view, &EditView::selectAllRequested, this, &EditorPane::selectAllRequested);
        // The sender is compared with current() at each signal, so a switch needs no reconnecting.
        connect(view, &EditView::characterTyped, this, [this, view](const QString& character) {
            if (view == current()) emit characterTyped(character);
        });
        connect(view, &EditView::inputModeChanged, this, [this, view](InputMode mode) {
            if (view == current()) emit inputModeChanged(mode);
        });
    }
    views_[1]->setWordWrap(true);
    views_[1]->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabOrder(views_[0], views_[1]);
}

void EditorPane::place(const QRect& geometry) {
    setGeometry(geometry);
    // Relative to the pane: a pane at (0, 30) sized 800 by 600 puts both views at (0, 0) in that
    // size.
    for (EditView* view : views_) view->setGeometry(QRect(QPoint(), geometry.size()));
}

void EditorPane::setWordWrap(bool on) {
    wordWrap_ = on;
    current()->show();
    hidden()->hide();
    emit wordWrapChanged(on);
}

void EditorPane::toggleWordWrap() {
    EditView* shown = current();
    EditView* other = hidden();
    // Read before hide(), which takes the focus away.
    const bool hadFocus = shown->hasFocus();
    shown->hide();
    {
        const QScopedValueRollback<bool> quiet(quiet_, true);
        other->setText(shown->text());
    }
    // From here current() and hidden() trade places, so listeners to the signals below already see
    // the new view.
    wordWrap_ = !wordWrap_;
    if (other->inputMode() != shown->inputMode()) emit inputModeChanged(other->inputMode());
    other->show();
    if (hadFocus) other->setFocus();
    emit wordWrapChanged(wordWrap_);
}

void EditorPane::setDocumentText(const QString& text) {
    // Covers both setText calls, as emptying the hidden view also emits textEdited.
    const QScopedValueRollback<bool> quiet(quiet_, true);
    current()->setText(text);
    hidden()->setText(QString());
}

void EditorPane::setViewFont(const QFont& font) {
    font_ = font;
    for (EditView* view : views_) view->setFont(font);
}

void EditorPane::setLineBreak(const QString& lineBreak) {
    for (EditView* view : views_) view->setLineBreak(lineBreak);
}

}  // namespace editor
