#include "search/search_engine.h"

#include "editor/edit_view.h"

#include <QScrollBar>

namespace search {

qsizetype findFrom(const QString& text, const QString& findText, qsizetype from, Qt::CaseSensitivity cs) {
    // indexOf would find an empty needle everywhere, and a start past the end
    // would wrap from the back for negative values; neither is a match here.
    if (findText.isEmpty() || from < 0 || from >= text.size()) return -1;
    return text.indexOf(findText, from, cs);
}

Replaced replaceEach(const QString& text, const QString& findText, const QString& replaceText, Qt::CaseSensitivity cs) {
    Replaced out;
    if (findText.isEmpty()) {
        out.text = text;
        return out;
    }
    // Searching on behind each inserted replacement means searching on in the
    // old text behind each occurrence, so the result is built in one pass.
    qsizetype copied = 0;
    for (qsizetype p = findFrom(text, findText, 0, cs); p >= 0; p = findFrom(text, findText, p + findText.size(), cs)) {
        if (out.count == 0) out.text.reserve(text.size());
        out.text.append(QStringView(text).mid(copied, p - copied));
        out.text.append(replaceText);
        copied = p + findText.size();
        ++out.count;
    }
    if (out.count == 0)
        out.text = text;
    else
        out.text.append(QStringView(text).mid(copied));
    return out;
}

bool findNextIn(editor::EditView& view, const QString& findText, bool ignoreCase) {
    if (findText.isEmpty()) return false;
    const QString text = view.text();
    const Qt::CaseSensitivity cs = compareMode(ignoreCase);
    // The view cannot put a selection edge between the CR and the LF of a line break,
    // so an occurrence that begins or ends there (a search text that starts with LF or
    // ends with CR) cannot be selected; it would come back as found, with nothing
    // selected, on every call. The search goes on behind it.
    auto insideBreak = [&text](qsizetype at) {
        return at > 0 && at < text.size() && text[at - 1] == QLatin1Char('\r') && text[at] == QLatin1Char('\n');
    };
    qsizetype p = findFrom(text, findText, view.selectionStart() + view.selectionLength(), cs);
    while (p >= 0 && (insideBreak(p) || insideBreak(p + findText.size()))) p = findFrom(text, findText, p + 1, cs);
    if (p < 0) return false;
    const int scrolled = view.verticalScrollBar()->value();
    view.setSelectionStart(p);
    view.setSelectionLength(findText.size());
    // A match the view had to scroll to stands in its middle, not at its edge, where the
    // search dialog may stand over it.
    if (view.verticalScrollBar()->value() != scrolled) view.centerCursor();
    return true;
}

void replaceSelectionIn(editor::EditView& view, const QString& replaceText) { view.replaceSelection(replaceText); }

bool replaceAndFindNextIn(editor::EditView& view, const QString& findText, const QString& replaceText,
                          bool ignoreCase) {
    replaceSelectionIn(view, replaceText);
    return findNextIn(view, findText, ignoreCase);
}

qsizetype replaceAllIn(editor::EditView& view, const QString& findText, const QString& replaceText, bool ignoreCase) {
    if (findText.isEmpty()) return 0;
    Replaced r = replaceEach(view.text(), findText, replaceText, compareMode(ignoreCase));
    // Nothing replaced is nothing changed: the text, the caret and the undo history stay.
    if (r.count > 0) view.replaceText(r.text);  // one edit, which Ctrl+Z takes back whole
    return r.count;
}

}  // namespace search
