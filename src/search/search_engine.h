#pragma once
// Find next, replace the selection and replace all, on one edit view. The text
// logic is in plain functions over a QString; the three operations apply it to
// the view. Positions count UTF-16 characters of the view's text(), a CR LF
// counting as two, from 0, and are never limited to 16 bits.

#include <QString>

namespace editor {
class EditView;
}

namespace search {

inline Qt::CaseSensitivity compareMode(bool ignoreCase) { return ignoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive; }

// Where the first occurrence of `findText` that begins at or after `from` lies,
// or -1 when there is none (also for an empty `findText` or a `from` past the end).
qsizetype findFrom(const QString& text, const QString& findText, qsizetype from, Qt::CaseSensitivity cs);

// The text with every occurrence of `findText` replaced, left to right, without
// overlaps; an inserted replacement is never searched again.
struct Replaced {
    QString text;
    qsizetype count = 0;
};
Replaced replaceEach(const QString& text, const QString& findText, const QString& replaceText, Qt::CaseSensitivity cs);

// Selects the next occurrence behind the selection (or behind the caret), never
// wrapping to the start. False, with the selection left alone, when there is none.
bool findNextIn(editor::EditView& view, const QString& findText, bool ignoreCase);

// Puts `replaceText` in place of the selection, or inserts it at the caret;
// the caret ends behind it. Whatever is selected is replaced.
void replaceSelectionIn(editor::EditView& view, const QString& replaceText);

// Ctrl+F3 and its button: the selection replaced, then the next occurrence found.
bool replaceAndFindNextIn(editor::EditView& view, const QString& findText, const QString& replaceText, bool ignoreCase);

// Replaces every occurrence in the whole text and assigns the result in one
// assignment. Returns the count; with none (or an empty `findText`) the view is
// left untouched.
qsizetype replaceAllIn(editor::EditView& view, const QString& findText, const QString& replaceText, bool ignoreCase);

}  // namespace search
