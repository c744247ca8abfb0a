#include "editor/text_view_accessible.h"

#include "editor/long_text_view.h"

#include <QAccessibleWidget>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTextLayout>

#include <utility>

namespace editor {
namespace {

// How far around an offset a word or a sentence is looked for: a paragraph may be
// very long, and a reader asks on every move of the caret.
constexpr int kAround = 512;

// The characters Qt's text cursor takes as ending a word besides spaces.
bool isWordSeparator(QChar c) {
    static const QString separators = QStringLiteral(".,?!@#$:;-<>[](){}=/+%&^*'\"`~|\\");
    return separators.contains(c);
}

class TextViewAccessible : public QAccessibleWidget,
                           public QAccessibleTextInterface,
                           public QAccessibleEditableTextInterface {
public:
    explicit TextViewAccessible(LongTextView* view) : QAccessibleWidget(view, QAccessible::EditableText) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        if (type == QAccessible::EditableTextInterface) return static_cast<QAccessibleEditableTextInterface*>(this);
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

    // The piece of text around an offset as Qt's text widgets give it, the line being the
    // line as drawn; before and after it, the piece that ends before it and the one that
    // starts where it ends (as there, the first piece has none before it but itself).
    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int* start, int* end) const override {
        std::tie(*start, *end) = boundaries(offset, type);
        return text(*start, *end);
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* start, int* end) const override {
        const int before = boundaries(offset, type).first - 1;
        std::tie(*start, *end) = boundaries(before >= 0 ? before : offset, type);
        return text(*start, *end);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* start, int* end) const override {
        std::tie(*start, *end) = boundaries(boundaries(offset, type).second, type);
        return text(*start, *end);
    }

    QRect characterRect(int offset) const override {
        const QRect r = view()->characterRect(bounded(offset));
        return r.isNull() ? r : QRect(view()->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    int offsetAtPoint(const QPoint& point) const override {
        const QPoint local = view()->viewport()->mapFromGlobal(point);
        return view()->viewport()->rect().contains(local) ? view()->positionAt(local) : -1;
    }
    void scrollToSubstring(int start, int end) override {
        view()->ensureVisible(bounded(end));
        view()->ensureVisible(bounded(start));
    }
    // Plain text: no attributes, the same over the whole of it.
    QString attributes(int, int* start, int* end) const override {
        *start = 0;
        *end = characterCount();
        return QString();
    }

    // A reader's edits are typed as an input method's commits are, and a deletion is the
    // Delete key on a selection: the view takes them as it takes the user's.
    void deleteText(int start, int end) override {
        setSelection(0, start, end);
        if (!view()->textCursor().hasSelection()) return;
        QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
        QCoreApplication::sendEvent(view(), &del);
    }
    void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }
    void replaceText(int start, int end, const QString& text) override {
        setSelection(0, start, end);
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QCoreApplication::sendEvent(view(), &commit);
    }

private:
    LongTextView* view() const { return static_cast<LongTextView*>(widget()); }
    int bounded(int position) const { return qBound(0, position, characterCount()); }

    std::pair<int, int> boundaries(int offset, QAccessible::TextBoundaryType type) const {
        const int count = characterCount();
        if (offset < 0 || offset > count) offset = cursorPosition();  // as Qt's cursor stays where it was
        const QTextBlock block = view()->document()->findBlock(offset);
        const int blockStart = block.position(), blockEnd = block.position() + block.length() - 1;
        switch (type) {
        case QAccessible::CharBoundary:
            // A paragraph's end is its line break, a character too.
            if (offset == blockEnd) return {offset, offset < count ? offset + 1 : offset};
            [[fallthrough]];
        case QAccessible::WordBoundary:
        case QAccessible::SentenceBoundary: {
            const int from = qMax(blockStart, offset - kAround), to = qMin(blockEnd, offset + kAround);
            const QString around = text(from, to);
            const int at = offset - from;
            const auto [a, b] = type == QAccessible::CharBoundary   ? character(around, at)
                                : type == QAccessible::WordBoundary ? word(around, at)
                                                                    : sentence(around, at);
            return {from + a, from + b};
        }
        case QAccessible::LineBoundary: {
            // As Qt's cursor ends a wrapped line: before the space it hangs past the edge.
            qreal end = 1e9;
            return {view()->drawnLine(offset).first, view()->positionLinesAway(offset, 0, end)};
        }
        case QAccessible::ParagraphBoundary:
            return {blockStart, blockEnd};
        case QAccessible::NoBoundary:
            return {0, count};
        default:
            return {offset, offset};
        }
    }

    // From the offset to the next character's start (a surrogate pair, a letter with its
    // marks are one).
    static std::pair<int, int> character(const QString& text, int at) {
        QTextLayout layout(text);
        return {at, at < text.size() ? layout.nextCursorPosition(at) : at};
    }

    // As Qt's text cursor moves to the start and then the end of a word: the start where
    // the word boundaries say, the end at the next space or separator.
    static std::pair<int, int> word(const QString& text, int at) {
        const int length = int(text.size());
        int start = at;
        const bool atWordEnd =
            at == length && at > 0 && (text.at(at - 1).isSpace() || isWordSeparator(text.at(at - 1)));
        if (at > 0 && !atWordEnd) {
            QTextLayout layout(text);
            start = layout.previousCursorPosition(at < length ? at + 1 : at, QTextLayout::SkipWords);
        }
        int end = start;
        if (end < length && isWordSeparator(text.at(end))) {
            ++end;
            while (end < length && isWordSeparator(text.at(end))) ++end;
        } else {
            while (end < length && !text.at(end).isSpace() && !isWordSeparator(text.at(end))) ++end;
        }
        return {start, end};
    }

    // The sentence the boundaries of Unicode say holds the offset.
    static std::pair<int, int> sentence(const QString& text, int at) {
        QTextBoundaryFinder finder(QTextBoundaryFinder::Sentence, text);
        finder.setPosition(at);
        int start = at;
        if (!(finder.boundaryReasons() & QTextBoundaryFinder::StartOfItem)) start = int(finder.toPreviousBoundary());
        const int next = int(finder.toNextBoundary());
        return {qMax(start, 0), next >= 0 ? next : int(text.size())};
    }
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
