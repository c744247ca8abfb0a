/*
 * Answers Qt's accessibility queries for a LongTextView. Qt calls the installed factory with an
 * object and gets a TextViewAccessible for such a view, or null for anything else. The interface
 * keeps no text, caret or selection of its own: it asks the view or its document each time, and
 * clamps the positions it is given before using them.
 */
#include "editor/text_view_accessible.h"

#include "editor/long_text_view.h"

#include <QAccessibleWidget>
#include <QTextBlock>
#include <QTextDocument>

namespace editor {
namespace {

class TextViewAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit TextViewAccessible(LongTextView* view) : QAccessibleWidget(view, QAccessible::EditableText) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        // The cast is needed because the text interface is a second base class with its own
        // address inside the object, which a plain void* of `this` would miss.
        if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.editable = true;
        s.multiLine = true;
        s.selectableText = true;
        return s;
    }

    QString text(QAccessible::Text kind) const override {
        return kind == QAccessible::Value ? view()->toPlainText() : QAccessibleWidget::text(kind);
    }

    void selection(int index, int* start, int* end) const override {
        // Both results are set in every case, to 0 and 0 when nothing is selected or the index is
        // not 0.
        const QTextCursor c = view()->textCursor();
        const bool has = index == 0 && c.hasSelection();
        *start = has ? c.selectionStart() : 0;
        *end = has ? c.selectionEnd() : 0;
    }
    int selectionCount() const override { return view()->textCursor().hasSelection() ? 1 : 0; }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int index) override {
        if (index != 0) return;
        QTextCursor c = view()->textCursor();
        // The caret stays where it was; only the anchor moves to it.
        c.clearSelection();
        view()->setTextCursor(c);
    }
    void setSelection(int index, int start, int end) override {
        if (index != 0) return;
        QTextCursor c = view()->textCursor();
        c.setPosition(bounded(start));
        // The anchor goes to start and the caret to end, so 8 and 3 select the same text as 3 and
        // 8 but leave the caret at 3.
        c.setPosition(bounded(end), QTextCursor::KeepAnchor);
        view()->setTextCursor(c);
    }

    int cursorPosition() const override { return view()->textCursor().position(); }
    void setCursorPosition(int position) override {
        QTextCursor c = view()->textCursor();
        c.setPosition(bounded(position));
        view()->setTextCursor(c);
    }

    QString text(int start, int end) const override {
        // A separate cursor on the document, so reading a range leaves the view's caret and
        // selection alone.
        QTextCursor c(view()->document());
        c.setPosition(bounded(start));
        c.setPosition(bounded(end), QTextCursor::KeepAnchor);
        QString s = c.selectedText();
        // selectedText() marks a block break with U+2029. One character replaces one, so offsets
        // into the result still match document positions.
        s.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
        return s;
    }
    // QTextDocument also counts the final paragraph separator, so an empty document reports 1 and
    // gives 0 here.
    int characterCount() const override { return view()->document()->characterCount() - 1; }

    QRect characterRect(int offset) const override {
        const QRect r = view()->characterRect(bounded(offset));
        // The view answers in viewport coordinates, while accessibility clients expect screen
        // coordinates.
        return QRect(view()->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    int offsetAtPoint(const QPoint& point) const override {
        const QPoint local = view()->viewport()->mapFromGlobal(point);
        return view()->viewport()->rect().contains(local) ? view()->positionAt(local) : -1;
    }
    void scrollToSubstring(int start, int end) override {
        // The start is brought into view last, so it wins when the range is too large to show both
        // ends.
        view()->ensureVisible(bounded(end));
        view()->ensureVisible(bounded(start));
    }
    // Plain text: no attributes, the same over the whole of it.
    QString attributes(int, int* start, int* end) const override {
        *start = 0;
        *end = characterCount();
        return QString();
    }

private:
    LongTextView* view() const { return static_cast<LongTextView*>(widget()); }
    int bounded(int position) const { return qBound(0, position, characterCount()); }
};

QAccessibleInterface* textViewInterface(const QString&, QObject* object) {
    auto* view = qobject_cast<LongTextView*>(object);
    return view ? new TextViewAccessible(view) : nullptr;
}

}  // namespace

void installTextViewAccessible() {
    // A static local is initialised once, so further calls add no second factory. The comma
    // supplies a value, as installFactory() returns none.
    static const bool installed = (QAccessible::installFactory(textViewInterface), true);
    Q_UNUSED(installed);
}

}  // namespace editor
