#pragma once
// The document's two edit views, one shown at a time: one without word wrap, with
// both scroll bars, and one that wraps at its right edge. Switching word wrap
// copies the text into the other view and shows it in the same place.

#include "editor/edit_view.h"

#include <QWidget>

namespace editor {

class EditorPane : public QWidget {
    Q_OBJECT
public:
    explicit EditorPane(QWidget* parent);

    EditView* current() const { return views_[wordWrap_ ? 1 : 0]; }
    // 0 the view without word wrap, 1 the one with it.
    EditView* view(int i) const { return views_[i]; }

    bool wordWrap() const { return wordWrap_; }
    // At start-up: shows the view for it and hides the other; no text is copied.
    void setWordWrap(bool on);
    // The text into the other view, which is then shown; typing goes on where it went.
    void toggleWordWrap();

    // A new document's text into the shown view, which is no edit of the document. The
    // hidden view is emptied: word wrap copies the shown text into it when it shows it,
    // and laying out a long paragraph in both would double the time to open it.
    void setDocumentText(const QString& text);

    // The text's font, which both views draw with.
    const QFont& viewFont() const { return font_; }
    void setViewFont(const QFont& font);
    // Both views take the line break.
    void setLineBreak(const QString& lineBreak);
    // The shown view's input mode.
    InputMode inputMode() const { return current()->inputMode(); }

    // Its place in the window, and both views' within it: the switch shows the other
    // view in the same size and place. At once, also while the window is hidden.
    void place(const QRect& geometry);

signals:
    // Word wrap switched on or off, also at start-up.
    void wordWrapChanged(bool on);
    // The text changed by an edit; a new document's text and the word-wrap switch's copy are none.
    void textEdited();
    // The shown view's: each character before it takes it, and its input mode as it changes
    // (also when word wrap shows the other view).
    void characterTyped(const QString& character);
    void inputModeChanged(editor::InputMode mode);
    // The shown view's select-all key.
    void selectAllRequested();

private:
    EditView* hidden() const { return views_[wordWrap_ ? 0 : 1]; }

    EditView* views_[2] = {};
    QFont font_;
    bool wordWrap_ = false;
    bool quiet_ = false;  // setting text that is no edit
};

}  // namespace editor
