#pragma once
// A multi-line edit view whose text, selection start, selection length and selected
// text count positions in UTF-16 characters of the text with its line breaks, so a
// CR LF counts as two. The Qt document holds
// every line break as one position; this class maps between the two.

#include "editor/input_mode.h"
#include "editor/long_text_view.h"

namespace editor {

class EditView : public LongTextView {
    Q_OBJECT
public:
    explicit EditView(QWidget* parent = nullptr);

    // The document's one line break: "\r\n" or "\n".
    void setLineBreak(const QString& lineBreak) { lineBreak_ = lineBreak; }
    const QString& lineBreak() const { return lineBreak_; }

    QString text() const;
    void setText(const QString& text);  // caret at the start afterwards
    // The same, as one edit the user can undo (a replace-all, not a newly opened file).
    void replaceText(const QString& text);
    qsizetype textLength() const;

    qsizetype selectionStart() const;
    void setSelectionStart(qsizetype start);  // puts the caret there, nothing selected
    qsizetype selectionLength() const;
    void setSelectionLength(qsizetype length);  // selects from selectionStart on
    QString selectedText() const;
    void replaceSelection(const QString& text);  // replaces the selection; caret behind it

    // Direct after a printable key reached the view, composing after an input method's text.
    InputMode inputMode() const { return inputMode_; }

signals:
    // Each character the view is about to take, before it takes it: a key press with
    // text, or each character of an input method's commit, in order.
    void characterTyped(const QString& character);
    void inputModeChanged(editor::InputMode mode);
    // The text changed: typed, set, or replaced. An input method's pre-edit, which is
    // not in the text yet, is no change.
    void textEdited();
    // The select-all key (Ctrl+A), which the view takes from the window's menu as Qt's
    // text widgets take their keys: the menu's command selects all. Unconnected, the view
    // selects all itself.
    void selectAllRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    // Every paste, middle click and drop comes through these two.
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    qsizetype toTextPosition(int documentPosition) const;
    int toDocumentPosition(qsizetype textPosition) const;
    void announceCharacters(const QString& text);
    void setInputMode(InputMode mode);
    qsizetype extraPerBreak() const { return lineBreak_.size() - 1; }

    QString lineBreak_ = QStringLiteral("\r\n");
    InputMode inputMode_ = InputMode::Direct;
};

}  // namespace editor
