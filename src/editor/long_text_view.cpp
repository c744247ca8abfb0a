/*
 * Shows and edits a QTextDocument in a scroll area, laying out paragraphs itself through
 * paragraphs_. Changes to the document arrive in contentsChanged(), which brings the layouts,
 * scroll bars and viewport up to date; painting, hit testing and caret geometry read those same
 * layouts. Input handlers work on cursor_ and then call cursorMoved() to repaint the caret and
 * tell assistive tools. Composed text that is not yet committed exists only in one paragraph's
 * layout, so positions there come in two kinds, document and shown, converted by
 * documentPosition() and shownPosition().
 */
#include "editor/long_text_view.h"

#include "editor/text_view_accessible.h"

#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDrag>
#include <QGuiApplication>
#include <QInputMethod>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextOption>

#include <algorithm>

namespace editor {

namespace {

// Between the viewport's edge and the text, as QPlainTextEdit's document margin.
constexpr int kMargin = 4;

// The document's own layout would lay out every paragraph whole after each change;
// this view lays them out itself, so the document is given one that does nothing.
class NoLayout : public QAbstractTextDocumentLayout {
public:
    using QAbstractTextDocumentLayout::QAbstractTextDocumentLayout;
    void draw(QPainter*, const PaintContext&) override {}
    int hitTest(const QPointF&, Qt::HitTestAccuracy) const override { return -1; }
    int pageCount() const override { return 1; }
    QSizeF documentSize() const override { return QSizeF(); }
    QRectF frameBoundingRect(QTextFrame*) const override { return QRectF(); }
    QRectF blockBoundingRect(const QTextBlock&) const override { return QRectF(); }

protected:
    void documentChanged(int, int, int) override {}
};

// Text a key types into the view, as Qt's text widgets take it: printable characters,
// a character outside the basic plane, format and private-use characters, and Tab;
// not what Ctrl (without Alt, as AltGr is) makes of a key.
bool typesText(const QKeyEvent& event) {
    const QString text = event.text();
    if (text.isEmpty()) return false;
    const QChar c = text.at(0);
    // Tested before the modifiers, so a format character such as U+200D is taken even while Ctrl
    // is held.
    if (c.category() == QChar::Other_Format) return true;
    const Qt::KeyboardModifiers m = event.modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    if (m == Qt::ControlModifier || m == (Qt::ControlModifier | Qt::ShiftModifier)) return false;
    // A character outside the basic plane arrives as two QChars, and a high surrogate alone is not
    // printable, so the pair is tested by itself.
    return c.isPrint() || c.category() == QChar::Other_PrivateUse || c == QLatin1Char('\t') ||
           (c.isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate());
}

// Qt separates paragraphs in selectedText() with U+2029, which other programs would not take as a
// line break; they get LF instead.
QString plainSelection(const QTextCursor& cursor) {
    QString text = cursor.selectedText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return text;
}

}  // namespace

LongTextView::LongTextView(QWidget* parent) : QAbstractScrollArea(parent), document_(new QTextDocument(this)) {
    installTextViewAccessible();
    document_->setDocumentLayout(new NoLayout(document_));
    document_->setUndoRedoEnabled(true);
    cursor_ = QTextCursor(document_);
    // A paragraph laid out gives its true height and width: the scroll bars follow
    // once the event loop runs.
    paragraphs_.setLaidOutHandler([this] {
        if (scrollBarsPending_) return;
        // One paint may lay out many paragraphs; the flag folds their calls into one queued
        // update. It is queued because layouts happen in the middle of painting and geometry
        // queries, where a moved scroll bar would shift the coordinates in use.
        scrollBarsPending_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                scrollBarsPending_ = false;
                updateScrollBars();
            },
            Qt::QueuedConnection);
    });
    // Filled before contentsChange is connected, because contentsChanged() compares the document's
    // block count with paragraphs_.count() to tell typing from splitting.
    paragraphs_.reset(*document_, font(), wrapWidth());
    connect(document_, &QTextDocument::contentsChange, this, &LongTextView::contentsChanged);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    viewport()->setAcceptDrops(true);
}

LongTextView::~LongTextView() = default;

QString LongTextView::toPlainText() const { return document_->toPlainText(); }

void LongTextView::setPlainText(const QString& text) {
    withdrawPreedit();
    document_->setPlainText(text);
    cursor_ = QTextCursor(document_);
    relayoutAll();
    cursorMoved(true);
}

void LongTextView::setTextCursor(const QTextCursor& cursor) {
    cursor_ = cursor;
    // A negative goalX_ means no remembered column: the next vertical move measures it from the
    // caret. Run::None likewise makes the next key start an undo step of its own.
    goalX_ = -1;
    run_ = Run::None;
    ensureCursorVisible();
    cursorMoved(true);
}

void LongTextView::undo() {
    document_->undo(&cursor_);
    run_ = Run::None;
    ensureCursorVisible();
    cursorMoved(true);
}

void LongTextView::redo() {
    document_->redo(&cursor_);
    run_ = Run::None;
    ensureCursorVisible();
    cursorMoved(true);
}

void LongTextView::cut() {
    if (!cursor_.hasSelection()) return;
    copy();
    cursor_.removeSelectedText();
    ensureCursorVisible();
    cursorMoved(true);
}

void LongTextView::copy() {
    if (cursor_.hasSelection()) QGuiApplication::clipboard()->setText(plainSelection(cursor_));
}

void LongTextView::paste() { insertAtCursor(QGuiApplication::clipboard()->mimeData()); }

bool LongTextView::canInsertFromMimeData(const QMimeData* source) const {
    // An X clipboard or selection that nobody owns hands over an empty object (Qt 6.4's
    // own text control crashed on it): no text, nothing to insert.
    return source && source->hasText() && !source->text().isEmpty();
}

void LongTextView::insertFromMimeData(const QMimeData* source) {
    if (canInsertFromMimeData(source)) cursor_.insertText(source->text());
}

// Both calls are virtual, so a subclass that refuses or converts some data does so for the
// clipboard and the middle click alike. Data that is refused leaves the caret, the selection and
// the undo run as they were.
void LongTextView::insertAtCursor(const QMimeData* source) {
    if (!canInsertFromMimeData(source)) return;
    run_ = Run::None;
    insertFromMimeData(source);
    ensureCursorVisible();
    cursorMoved(true);
}

void LongTextView::setWordWrap(bool on) {
    wrap_ = on;
    relayoutAll();
}

// No value means unwrapped lines. A very narrow view still gets a positive width: a viewport 6
// wide would give 6 - 8 = -2, and 1 is used.
std::optional<qreal> LongTextView::wrapWidth() const {
    if (!wrap_) return std::nullopt;
    return qMax<qreal>(viewport()->width() - 2 * kMargin, 1);
}

void LongTextView::relayoutAll() {
    paragraphs_.reset(*document_, font(), wrapWidth());
    updateScrollBars();
    viewport()->update();
}

// May lay the paragraph out on first use, so even a const geometry query can change paragraphs_
// and queue a scroll bar update.
ParagraphLayout& LongTextView::layoutFor(const QTextBlock& block) const { return paragraphs_.layout(block); }

const ParagraphLayout& LongTextView::layoutOf(const QTextBlock& block) const { return layoutFor(block); }

int LongTextView::paragraphsLaidOut() const { return paragraphs_.laidOutCount(); }

// Handles three cases: a change under a composition lays everything out again, a change inside one
// paragraph edits that layout and repaints only the affected lines, and a change in the number or
// extent of paragraphs replaces their layouts. The document already holds the new text here, while
// paragraphs_ still describes the old, and the comparisons below depend on that.
void LongTextView::contentsChanged(int from, int removed, int added) {
    if (preeditBlock_ >= 0) {
        // Changed under a composition (the input method changes the text only once it
        // is withdrawn): laid out again without it.
        preedit_.clear();
        preeditBlock_ = -1;
        relayoutAll();
    } else {
        const int blocks = document_->blockCount();
        const QTextBlock first = document_->findBlock(from);
        const QTextBlock last = document_->findBlock(from + added);
        // Both tests are needed. Joining two paragraphs leaves first equal to last but lowers the
        // count; replacing "a\nb" with "c\nd" keeps the count, but the inserted break puts last in
        // a later paragraph.
        if (blocks == paragraphs_.count() && first == last) {
            // Within one paragraph, as typing is: only its pieces that changed, and
            // only its lines that changed drawn again.
            ParagraphLayout* const laidOut = paragraphs_.laidOut(first.blockNumber());
            if (!laidOut) {
                // Never shown: told again how long it is.
                paragraphs_.changed(first);
                updateScrollBars();
                viewport()->update();
                announceChange(from, removed, added);
                return;
            }
            ParagraphLayout& layout = *laidOut;
            const int at = from - first.position();
            const qreal heightBefore = paragraphs_.height(first.blockNumber());
            const int lineBefore = layout.lineForPosition(at);
            // Line starts, like the height and the line above, are noted before replace(), which
            // discards the old lines.
            std::vector<qsizetype> startsAfter;  // of the lines after the edit's, ascending
            for (int i = lineBefore + 1; i < layout.lineCount(); ++i) startsAfter.push_back(layout.line(i).start);
            // The line before the edit's, the only one before it that can change.
            std::optional<std::pair<qsizetype, qsizetype>> above;
            if (lineBefore > 0) above = {layout.line(lineBefore - 1).start, layout.line(lineBefore - 1).end};
            // The block has the new text already, so the inserted part is read from it and the
            // same replacement is repeated on the layout.
            layout.replace(at, removed, first.text().mid(at, added));
            paragraphs_.changed(first);
            // From the edit's line, or the one before if a word went back to it, to the
            // last line before one that starts where a line started before; with the
            // paragraph's height changed, everything below it too.
            int firstLine = qMin(lineBefore, layout.lineForPosition(at));
            if (above &&
                (layout.line(lineBefore - 1).start != above->first || layout.line(lineBefore - 1).end != above->second))
                firstLine = qMin(firstLine, lineBefore - 1);
            int lastLine = layout.lineCount() - 1;
            // Shifting a new line start back by added - removed gives its old position. With lines
            // starting at 0, 10, 20 and 30, inserting 3 characters at 12 leaves 20 and 30 in
            // startsAfter; a new line starting at 23 maps to 20 and is found, so the text from
            // there on is broken as before and painting can stop one line earlier.
            for (int i = layout.lineForPosition(at + added) + 1; i < layout.lineCount(); ++i)
                if (std::binary_search(startsAfter.begin(), startsAfter.end(),
                                       layout.line(i).start - added + removed)) {
                    lastLine = i - 1;
                    break;
                }
            const qreal top = lineTop(first, firstLine);
            const qreal bottom = paragraphs_.height(first.blockNumber()) == heightBefore
                                     ? lineTop(first, lastLine) + layout.line(lastLine).height()
                                     : viewport()->height();
            viewport()->update(QRect(0, int(std::floor(top)), viewport()->width(), int(std::ceil(bottom - top))));
        } else {
            // Paragraphs split or joined: those laid out again.
            const int newCount = last.blockNumber() - first.blockNumber() + 1;
            // Works back from the change in the total. Return in one of 5 paragraphs gives 6
            // blocks and newCount 2, so oldCount is 2 - (6 - 5) = 1; joining two of 5 gives
            // newCount 1 and oldCount 1 - (4 - 5) = 2.
            const int oldCount = newCount - (blocks - paragraphs_.count());
            paragraphs_.replaceBlocks(first, qMax(oldCount, 0), newCount);
            viewport()->update();
        }
        updateScrollBars();
    }
    announceChange(from, removed, added);
}

void LongTextView::announceChange(int from, int removed, int added) {
    if (!QAccessible::isActive()) return;
    QTextCursor inserted(document_);
    inserted.setPosition(from);
    // characterCount() includes the closing paragraph separator, behind which no cursor can stand.
    // A text of 5 characters counts 6, so the end is held to position 5.
    inserted.setPosition(qMin(from + added, document_->characterCount() - 1), QTextCursor::KeepAnchor);
    const QString now = plainSelection(inserted);
    // What was removed is gone from the document; a reader is told how much.
    const QString before(removed, QLatin1Char(' '));
    if (removed == 0) {
        QAccessibleTextInsertEvent e(this, from, now);
        QAccessible::updateAccessibility(&e);
    } else if (added == 0) {
        QAccessibleTextRemoveEvent e(this, from, before);
        QAccessible::updateAccessibility(&e);
    } else {
        QAccessibleTextUpdateEvent e(this, from, before, now);
        QAccessible::updateAccessibility(&e);
    }
}

qreal LongTextView::blockTop(int blockNumber) const { return paragraphs_.top(blockNumber); }

// y counts from the top of the first paragraph, so callers add the scroll value and take off the
// margin before asking.
QTextBlock LongTextView::blockAtY(qreal y) const { return document_->findBlockByNumber(paragraphs_.blockAt(y)); }

// Ranges are what does not fit: paragraphs 1000 high with margins of 4 in a viewport of 300 give
// 1008 - 300 = 708. Heights of paragraphs not yet laid out are provisional, so this runs again as
// layouts are made. When wrapping, nothing lies to the side and the horizontal range is 0.
void LongTextView::updateScrollBars() {
    const int height = int(std::ceil(paragraphs_.totalHeight())) + 2 * kMargin;
    verticalScrollBar()->setRange(0, qMax(0, height - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(QFontMetrics(font()).height());
    const int contents = int(std::ceil(wrap_ ? 0 : paragraphs_.widest())) + 2 * kMargin + 1;  // and the caret
    horizontalScrollBar()->setRange(0, wrap_ ? 0 : qMax(0, contents - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
}

// Maps a position in the paragraph to its place with the composed text in between. With 3 composed
// characters at 5, position 4 stays 4, while 5 becomes 8 and 6 becomes 9.
qsizetype LongTextView::shownPosition(const QTextBlock& block, qsizetype position) const {
    if (block.blockNumber() != preeditBlock_ || position < preeditAt_) return position;
    return position + preedit_.size();
}

// The way back: places inside the composed text all fall on its insertion point. With 3 characters
// at 5, shown 6 and 8 both give 5, and 9 gives 6.
qsizetype LongTextView::documentPosition(const QTextBlock& block, qsizetype shown) const {
    if (block.blockNumber() != preeditBlock_ || shown <= preeditAt_) return shown;
    return qMax(preeditAt_, shown - preedit_.size());
}

// Takes the composed text out of the layout only, as the document never held it. Call it before
// changing the document: otherwise contentsChanged() finds preeditBlock_ set and lays out every
// paragraph again.
void LongTextView::withdrawPreedit() {
    if (preeditBlock_ < 0) return;
    const QTextBlock block = document_->findBlockByNumber(preeditBlock_);
    if (block.isValid()) {
        layoutFor(block).replace(preeditAt_, preedit_.size(), QString());
        paragraphs_.changed(block);
    }
    preedit_.clear();
    preeditBlock_ = -1;
}

// Gives a viewport coordinate, with margin and scrolling applied; the line heights are summed
// because lines of one paragraph may differ in height.
qreal LongTextView::lineTop(const QTextBlock& block, int line) const {
    const ParagraphLayout& layout = layoutFor(block);
    qreal y = blockTop(block.blockNumber());
    for (int i = 0; i < line; ++i) y += layout.line(i).height();
    return y + kMargin - verticalScrollBar()->value();
}

QRect LongTextView::rectAt(const QTextBlock& block, qsizetype shown) const {
    const ParagraphLayout& layout = layoutFor(block);
    const int line = layout.lineForPosition(shown);
    const qreal x = layout.xForPosition(shown);
    return QRect(int(x) + kMargin - horizontalScrollBar()->value(), int(lineTop(block, line)), 1,
                 int(layout.line(line).height()));
}

QRect LongTextView::cursorRect() const {
    const QTextBlock block = cursor_.block();
    const qsizetype at = cursor_.position() - block.position();
    // At the insertion point the caret stands where the input method put it. With 3 composed
    // characters at 5 and preeditCaret_ 1 it is drawn at 6, where shownPosition() would say 8.
    return rectAt(block, block.blockNumber() == preeditBlock_ && at == preeditAt_ ? at + preeditCaret_
                                                                                  : shownPosition(block, at));
}

QRect LongTextView::characterRect(int position) const {
    const QTextBlock block = document_->findBlock(position);
    if (!block.isValid()) return QRect();
    const qsizetype shown = shownPosition(block, position - block.position());
    QRect r = rectAt(block, shown);
    const ParagraphLayout& layout = layoutFor(block);
    const int line = layout.lineForPosition(shown);
    // A character's box reaches to the next caret place on its line; the paragraph's end
    // is as wide as a space.
    if (shown < layout.line(line).end)
        r.setRight(rectAt(block, shown + 1).left() - 1);
    else
        r.setWidth(QFontMetrics(font()).horizontalAdvance(QLatin1Char(' ')));
    return r;
}

void LongTextView::ensureCursorVisible() { scrollToShow(cursorRect()); }

void LongTextView::ensureVisible(int position) { scrollToShow(characterRect(position)); }

// Vertically it scrolls just far enough. Sideways it goes a third of the width further, so that
// typing at the edge does not scroll at each character: in a view 300 wide, a caret at -10 lands
// at 100, unless the scroll bar's range ends first.
void LongTextView::scrollToShow(const QRect& r) {
    const QRect area = viewport()->rect();
    QScrollBar* v = verticalScrollBar();
    if (r.top() < 0)
        v->setValue(v->value() + r.top());
    else if (r.bottom() > area.bottom())
        v->setValue(v->value() + r.bottom() - area.bottom());
    QScrollBar* h = horizontalScrollBar();
    if (r.left() < kMargin)
        h->setValue(h->value() + r.left() - area.width() / 3);
    else if (r.right() > area.right() - kMargin)
        h->setValue(h->value() + r.right() - area.right() + area.width() / 3);
}

// The reverse of rectAt(), from a viewport point to a document position. The loop never passes the
// last line, so a point below the lines of a paragraph belongs to its last one, and a point on
// composed text gives the place where that text is inserted.
int LongTextView::positionAt(const QPoint& point) const {
    const qreal y = point.y() + verticalScrollBar()->value() - kMargin;
    const qreal x = point.x() + horizontalScrollBar()->value() - kMargin;
    const QTextBlock block = blockAtY(y);
    const ParagraphLayout& layout = layoutFor(block);
    int line = 0;
    for (qreal lineTop = blockTop(block.blockNumber()); line + 1 < layout.lineCount(); ++line) {
        lineTop += layout.line(line).height();
        if (y < lineTop) break;
    }
    return block.position() + int(documentPosition(block, layout.positionAt(line, x)));
}

bool LongTextView::event(QEvent* event) {
    // Tab is typed, as in the editor's other view, not a move to the next widget.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            // Calls the virtual handler, so a subclass sees Tab as it sees other typed keys.
            // Returning true keeps QWidget from moving the focus with it.
            keyPressEvent(key);
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

// Starts at the paragraph under the top of the exposed area and stops below its bottom, so
// paragraphs out of sight are not laid out for painting.
void LongTextView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    const QRect exposed = event->rect();
    const QPointF scroll(horizontalScrollBar()->value(), verticalScrollBar()->value());
    const int selectionStart = cursor_.selectionStart(), selectionEnd = cursor_.selectionEnd();
    QTextCharFormat selected;
    selected.setBackground(palette().brush(QPalette::Highlight));
    selected.setForeground(palette().brush(QPalette::HighlightedText));
    painter.setPen(palette().color(QPalette::Text));
    QTextBlock block = blockAtY(exposed.top() + scroll.y() - kMargin);
    for (qreal top = kMargin - scroll.y() + blockTop(block.blockNumber()); block.isValid() && top < exposed.bottom();
         block = block.next()) {
        QList<QTextLayout::FormatRange> selections;
        // The selection is cut to this paragraph and made relative to it. For a block at 10 with
        // length 6, its separator included, a selection from 12 to 30 gives 2 to 6.
        const int from = qMax(selectionStart, block.position()) - block.position();
        const int to = qMin(selectionEnd, block.position() + block.length()) - block.position();
        if (selectionEnd > selectionStart && to > from) {
            const int a = int(shownPosition(block, from)), b = int(shownPosition(block, to));
            selections.append({a, b - a, selected});
        }
        if (block.blockNumber() == preeditBlock_) {
            QTextCharFormat composing;
            composing.setFontUnderline(true);
            selections.append({int(preeditAt_), int(preedit_.size()), composing});
        }
        const QPointF origin(kMargin - scroll.x(), top);
        layoutFor(block).draw(&painter, origin, QRectF(exposed).translated(-origin), selections);
        top += paragraphs_.height(block.blockNumber());
    }
    // Remembers what is on the screen, so that cursorMoved() knows which caret to erase and
    // whether a highlight has to go.
    paintedSelection_ = {selectionStart, selectionEnd};
    paintedCaret_ = cursorRect();
    if (hasFocus() && caretShown_ && !cursor_.hasSelection())
        painter.fillRect(paintedCaret_, palette().color(QPalette::Text));
    if (dropAt_ >= 0) {
        const QTextBlock at = document_->findBlock(dropAt_);
        painter.fillRect(rectAt(at, shownPosition(at, dropAt_ - at.position())), palette().color(QPalette::Text));
    }
}

void LongTextView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // Only wrapped lines depend on the width; without wrapping the layouts stay as they are.
    if (wrap_) {
        paragraphs_.setWrapWidth(wrapWidth());
    }
    updateScrollBars();
}

void LongTextView::scrollContentsBy(int, int) { viewport()->update(); }

// Moves by drawn lines, crossing into neighbouring paragraphs. goalX_ is measured on the first of
// several vertical moves and kept, so a caret at x 200 that passes a short line returns to 200 on
// the next long one. At either end of the document the move stops at the last line reached.
void LongTextView::moveVertically(int lines, QTextCursor::MoveMode mode) {
    QTextBlock block = cursor_.block();
    const ParagraphLayout* layout = &layoutFor(block);
    const qsizetype position = cursor_.position() - block.position();
    int line = layout->lineForPosition(position);
    if (goalX_ < 0) goalX_ = layout->xForPosition(position);
    for (int step = 0; step < qAbs(lines); ++step) {
        const int next = line + (lines > 0 ? 1 : -1);
        if (next >= 0 && next < layout->lineCount()) {
            line = next;
            continue;
        }
        const QTextBlock other = lines > 0 ? block.next() : block.previous();
        if (!other.isValid()) break;
        block = other;
        layout = &layoutFor(block);
        line = lines > 0 ? 0 : layout->lineCount() - 1;
    }
    cursor_.setPosition(block.position() + int(layout->positionAt(line, goalX_)), mode);
}

void LongTextView::keyPressEvent(QKeyEvent* event) {
    const QTextCursor::MoveMode mode =
        event->modifiers() & Qt::ShiftModifier ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor;
    const bool word = event->modifiers() & Qt::ControlModifier;
    // A page is one line less than fits, so a line of context remains: 300 high with lines of 15
    // moves 20 - 1 = 19 lines. A tiny view still moves by one.
    const int lines = qMax(1, viewport()->height() / qMax(1, QFontMetrics(font()).height()) - 1);
    const bool vertical = event->key() == Qt::Key_Up || event->key() == Qt::Key_Down ||
                          event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown;
    bool handled = true;
    // The standard keys first: Shift+Delete cuts and Shift+Insert pastes where the
    // desktop's bindings say so.
    if (event->matches(QKeySequence::Undo)) {
        document_->undo(&cursor_);
    } else if (event->matches(QKeySequence::Redo)) {
        document_->redo(&cursor_);
    } else if (event->matches(QKeySequence::SelectAll)) {
        cursor_.select(QTextCursor::Document);
    } else if (event->matches(QKeySequence::Copy)) {
        copy();
    } else if (event->matches(QKeySequence::Cut)) {
        cut();
    } else if (event->matches(QKeySequence::Paste)) {
        paste();
    } else if (event->matches(QKeySequence::DeleteStartOfWord)) {
        // With a selection, only the selection goes, not the rest of the word.
        if (!cursor_.hasSelection()) cursor_.movePosition(QTextCursor::PreviousWord, QTextCursor::KeepAnchor);
        cursor_.removeSelectedText();
    } else if (event->matches(QKeySequence::DeleteEndOfWord)) {
        if (!cursor_.hasSelection()) cursor_.movePosition(QTextCursor::NextWord, QTextCursor::KeepAnchor);
        cursor_.removeSelectedText();
    } else {
        switch (event->key()) {
        case Qt::Key_Left:
            cursor_.movePosition(word ? QTextCursor::PreviousWord : QTextCursor::Left, mode);
            break;
        case Qt::Key_Right:
            cursor_.movePosition(word ? QTextCursor::NextWord : QTextCursor::Right, mode);
            break;
        case Qt::Key_Up:
            moveVertically(-1, mode);
            break;
        case Qt::Key_Down:
            moveVertically(1, mode);
            break;
        case Qt::Key_PageUp:
            moveVertically(-lines, mode);
            break;
        case Qt::Key_PageDown:
            moveVertically(lines, mode);
            break;
        case Qt::Key_Home:
        case Qt::Key_End: {
            if (word) {
                cursor_.movePosition(event->key() == Qt::Key_Home ? QTextCursor::Start : QTextCursor::End, mode);
                break;
            }
            const QTextBlock block = cursor_.block();
            const ParagraphLayout& layout = layoutFor(block);
            const int line = layout.lineForPosition(cursor_.position() - block.position());
            // Home and End aim left and right of all text on the drawn line, so in a wrapped
            // paragraph they stop at that line's ends and not at the paragraph's.
            const qreal x = event->key() == Qt::Key_Home ? -1 : 1e9;
            cursor_.setPosition(block.position() + int(layout.positionAt(line, x)), mode);
            break;
        }
        case Qt::Key_Backspace:
            editInRun(Run::Deleting, [this] { cursor_.deletePreviousChar(); });
            break;
        case Qt::Key_Delete:
            editInRun(Run::Deleting, [this] { cursor_.deleteChar(); });
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            cursor_.insertBlock();
            break;
        default:
            if (typesText(*event))
                editInRun(Run::Typing, [&] { cursor_.insertText(event->text()); });
            else
                handled = false;
        }
    }
    // Any handled key other than typing or deleting ends the undo run. An unhandled one leaves it
    // alone: pressing Shift between two letters does not split them into two undo steps.
    if (handled && !typedOrDeleted_) run_ = Run::None;
    typedOrDeleted_ = false;
    if (!handled) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
    if (!vertical) goalX_ = -1;
    ensureCursorVisible();
    cursorMoved(true);
    if (cursor_.hasSelection() && mode == QTextCursor::KeepAnchor) publishSelection();
}

void LongTextView::editInRun(Run run, const std::function<void()>& edit) {
    // Inside an edit block Qt's cursor does not measure its x after the edit, which
    // would lay out the whole paragraph for it. Keys of one kind in a row join one
    // block, as Qt merges them into one step of undo.
    if (run_ == run && runEnd_ == cursor_.position() && !cursor_.hasSelection())
        cursor_.joinPreviousEditBlock();
    else
        cursor_.beginEditBlock();
    edit();
    cursor_.endEditBlock();
    run_ = run;
    // Typing three letters from position 10 sets this to 11, 12 and 13, each where the next key
    // finds the caret, so one undo removes all three. A caret placed elsewhere no longer matches
    // and starts a new block.
    runEnd_ = cursor_.position();
    typedOrDeleted_ = true;
}

// Call after each move of cursor_, since the repaint of the caret, the blinking and the
// accessibility events hang on it. A highlight that was painted but is now gone also needs the
// full repaint, hence the test of paintedSelection_.
void LongTextView::cursorMoved(bool selectionMayHaveChanged) {
    restartBlink();
    // Without a selection, now or on the screen, only the caret's old and new places.
    if (cursor_.hasSelection() || paintedSelection_.first != paintedSelection_.second) {
        viewport()->update();
    } else {
        viewport()->update(paintedCaret_);
        viewport()->update(cursorRect());
    }
    if (!QAccessible::isActive()) return;
    QAccessibleTextCursorEvent moved(this, cursor_.position());
    QAccessible::updateAccessibility(&moved);
    if (selectionMayHaveChanged) {
        QAccessibleTextSelectionEvent selection(this, cursor_.selectionStart(), cursor_.selectionEnd());
        selection.setCursorPosition(cursor_.position());
        QAccessible::updateAccessibility(&selection);
    }
}

void LongTextView::publishSelection() {
    // X's primary selection, which a middle click elsewhere pastes.
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard->supportsSelection() && cursor_.hasSelection())
        clipboard->setText(plainSelection(cursor_), QClipboard::Selection);
}

void LongTextView::mousePressEvent(QMouseEvent* event) {
    // A click ends a composition with its text taken, as in Qt's text widgets.
    if (preeditBlock_ >= 0) QGuiApplication::inputMethod()->commit();
    if (event->button() != Qt::LeftButton) return;
    run_ = Run::None;
    goalX_ = -1;
    const QPoint point = event->position().toPoint();
    const int at = positionAt(point);
    const bool extend = event->modifiers() & Qt::ShiftModifier;
    // Qt sends the second press as a double click and the third as an ordinary press, so the third
    // is recognised by the running timer and by its distance from the double click.
    if (tripleClick_.isActive() &&
        (point - doubleClickAt_).manhattanLength() < QGuiApplication::styleHints()->startDragDistance()) {
        // A third click: the line as drawn.
        tripleClick_.stop();
        const QTextBlock block = document_->findBlock(at);
        const ParagraphLayout& layout = layoutFor(block);
        const ParagraphLayout::Line& line = layout.line(layout.lineForPosition(at - block.position()));
        cursor_.setPosition(block.position() + int(line.start));
        cursor_.setPosition(block.position() + int(line.end), QTextCursor::KeepAnchor);
        cursorMoved(true);
        publishSelection();
        return;
    }
    if (!extend && cursor_.hasSelection() && at >= cursor_.selectionStart() && at < cursor_.selectionEnd()) {
        dragFrom_ = point;  // the selection stays until the press is a click after all
        return;
    }
    cursor_.setPosition(at, extend ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor);
    cursorMoved(true);
}

void LongTextView::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton)) return;
    const QPoint point = event->position().toPoint();
    if (dragFrom_) {
        if ((point - *dragFrom_).manhattanLength() < QGuiApplication::styleHints()->startDragDistance()) return;
        dragFrom_.reset();
        // exec() returns only after the drop, so for a drop in this view dropEvent() has already
        // changed the document and cursor_ by then.
        auto* data = new QMimeData;
        data->setText(plainSelection(cursor_));
        auto* drag = new QDrag(this);
        drag->setMimeData(data);
        // A move within the view is done by the drop; one to another program removes it here.
        if (drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction) == Qt::MoveAction &&
            drag->target() != viewport()) {
            cursor_.removeSelectedText();
            cursorMoved(true);
        }
        return;
    }
    selectTo(point);
    // Held beyond the view, the selection goes on there, scrolling, without further moves.
    if (viewport()->rect().contains(point)) {
        autoScroll_.stop();
    } else {
        // The timer repeats selectTo() with this point. Each call scrolls the caret into view,
        // which brings further text under the same point, so the selection keeps growing while the
        // mouse rests.
        selectingTo_ = point;
        autoScroll_.start(50, this);
    }
}

void LongTextView::selectTo(const QPoint& point) {
    cursor_.setPosition(positionAt(point), QTextCursor::KeepAnchor);
    ensureCursorVisible();
    cursorMoved(true);
}

void LongTextView::mouseReleaseEvent(QMouseEvent* event) {
    autoScroll_.stop();
    const QPoint point = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        // Still set means the press on the selection never became a drag, so it counts as a click
        // and places the caret.
        if (dragFrom_) {
            dragFrom_.reset();
            cursor_.setPosition(positionAt(point));
            cursorMoved(true);
        }
        publishSelection();
    } else if (event->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection()) {
        const QMimeData* selection = QGuiApplication::clipboard()->mimeData(QClipboard::Selection);
        // Checked before the caret moves, so a middle click with nothing to insert changes
        // nothing. Placing the caret afterwards drops the selection, and the insertion does not
        // replace it.
        if (!canInsertFromMimeData(selection)) return;
        cursor_.setPosition(positionAt(point));
        insertAtCursor(selection);
    }
}

void LongTextView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    dragFrom_.reset();
    cursor_.setPosition(positionAt(event->position().toPoint()));
    cursor_.select(QTextCursor::WordUnderCursor);
    cursorMoved(true);
    publishSelection();
    doubleClickAt_ = event->position().toPoint();
    tripleClick_.start(QGuiApplication::styleHints()->mouseDoubleClickInterval(), this);
}

void LongTextView::dragEnterEvent(QDragEnterEvent* event) {
    if (canInsertFromMimeData(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void LongTextView::dragMoveEvent(QDragMoveEvent* event) {
    if (!canInsertFromMimeData(event->mimeData())) {
        event->ignore();
        return;
    }
    const int at = positionAt(event->position().toPoint());
    // The selection dragged onto itself is no move.
    const bool ontoItself = event->source() == this && at >= cursor_.selectionStart() && at <= cursor_.selectionEnd();
    // paintEvent() draws a caret here to show where the drop would go; -1 draws none.
    dropAt_ = ontoItself ? -1 : at;
    if (ontoItself)
        event->ignore();
    else
        event->acceptProposedAction();
    viewport()->update();
}

void LongTextView::dragLeaveEvent(QDragLeaveEvent*) {
    dropAt_ = -1;
    viewport()->update();
}

void LongTextView::dropEvent(QDropEvent* event) {
    dropAt_ = -1;
    viewport()->update();
    const QMimeData* data = event->mimeData();
    const int at = positionAt(event->position().toPoint());
    if (!canInsertFromMimeData(data) ||
        (event->source() == this && at >= cursor_.selectionStart() && at <= cursor_.selectionEnd())) {
        event->ignore();
        return;
    }
    run_ = Run::None;
    // A second cursor, because Qt moves it along with edits: when the text from 2 to 5 is dragged
    // to 10, removing it shifts the target to 7, where a plain number would still say 10.
    QTextCursor target(document_);
    target.setPosition(at);
    cursor_.beginEditBlock();  // a move is one step of undo
    if (event->source() == this && event->dropAction() == Qt::MoveAction) {
        cursor_.removeSelectedText();
        event->setDropAction(Qt::CopyAction);  // removed here, not again by the drag's source
    }
    // Also clears the selection, so text that is copied or comes from elsewhere does not replace
    // what was selected.
    cursor_.setPosition(target.position());
    insertFromMimeData(data);
    cursor_.endEditBlock();
    event->accept();
    activateWindow();
    setFocus(Qt::MouseFocusReason);
    ensureCursorVisible();
    cursorMoved(true);
}

void LongTextView::contextMenuEvent(QContextMenuEvent* event) {
    // Qt's own items, in its own words (its translation speaks Japanese for them), each
    // with its key as Qt shows it where no other action of the window takes that key.
    const auto item = [this](const char* text, std::optional<QKeySequence::StandardKey> key) {
        QString label = QCoreApplication::translate("QWidgetTextControl", text);
        if (!key || QCoreApplication::testAttribute(Qt::AA_DontShowShortcutsInContextMenus)) return label;
        const QKeySequence sequence(*key);
        const QList<QAction*> actions = window()->findChildren<QAction*>();
        const bool taken = std::any_of(actions.begin(), actions.end(),
                                       [&](const QAction* a) { return a->shortcuts().contains(sequence); });
        return taken ? label : label + QLatin1Char('\t') + sequence.toString(QKeySequence::NativeText);
    };
    QMenu menu(this);
    const bool selected = cursor_.hasSelection();
    menu.addAction(item("&Undo", QKeySequence::Undo), this, &LongTextView::undo)
        ->setEnabled(document_->isUndoAvailable());
    menu.addAction(item("&Redo", QKeySequence::Redo), this, &LongTextView::redo)
        ->setEnabled(document_->isRedoAvailable());
    menu.addSeparator();
    menu.addAction(item("Cu&t", QKeySequence::Cut), this, &LongTextView::cut)->setEnabled(selected);
    menu.addAction(item("&Copy", QKeySequence::Copy), this, &LongTextView::copy)->setEnabled(selected);
    menu.addAction(item("&Paste", QKeySequence::Paste), this, &LongTextView::paste)
        ->setEnabled(canInsertFromMimeData(QGuiApplication::clipboard()->mimeData()));
    menu.addAction(item("Delete", std::nullopt), this, [this] { cursor_.removeSelectedText(); })->setEnabled(selected);
    menu.addSeparator();
    menu.addAction(item("Select All", QKeySequence::SelectAll), this,
                   [this] {
                       cursor_.select(QTextCursor::Document);
                       publishSelection();
                   })
        ->setEnabled(!document_->isEmpty());
    menu.exec(event->globalPos());
    // The menu's commands change cursor_ without following up on it, Delete and Select All among
    // them, so the run, scrolling and caret are settled here once the menu closes.
    run_ = Run::None;
    ensureCursorVisible();
    cursorMoved(true);
}

void LongTextView::restartBlink() {
    caretShown_ = true;
    // Qt gives the time of a whole cycle, so 1000 means 500 shown and 500 hidden. With 0 or less,
    // or without focus, the timer stops and caretShown_ stays true.
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    if (flash > 0 && hasFocus())
        blink_.start(flash / 2, this);
    else
        blink_.stop();
}

void LongTextView::timerEvent(QTimerEvent* event) {
    // A basic timer repeats until stopped; stopping it at its first timeout makes it the time
    // limit for a third click.
    if (event->timerId() == tripleClick_.timerId()) {
        tripleClick_.stop();
        return;
    }
    if (event->timerId() == autoScroll_.timerId()) {
        selectTo(selectingTo_);
        return;
    }
    if (event->timerId() != blink_.timerId()) {
        QAbstractScrollArea::timerEvent(event);
        return;
    }
    caretShown_ = !caretShown_;
    viewport()->update(cursorRect());
}

void LongTextView::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    restartBlink();
    viewport()->update();
}

void LongTextView::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    blink_.stop();
    viewport()->update();
}

void LongTextView::inputMethodEvent(QInputMethodEvent* event) {
    // Each event carries the whole composition anew, so the old one goes first; the edits below
    // then run with preeditBlock_ at -1 and take the ordinary path through contentsChanged().
    withdrawPreedit();
    if (!event->commitString().isEmpty() || event->replacementLength() > 0) {
        // The replaced range is relative to the caret: at 10, a start of -2 and a length of 2
        // select 8 to 10, which the insertion then overwrites.
        if (event->replacementLength() > 0 || event->replacementStart() != 0) {
            const int at = cursor_.position() + event->replacementStart();
            cursor_.setPosition(at);
            cursor_.setPosition(at + event->replacementLength(), QTextCursor::KeepAnchor);
        }
        editInRun(Run::Typing, [&] { cursor_.insertText(event->commitString()); });
        // No keyPressEvent() follows to clear the flag. Left set, it would make the next arrow key
        // pass for typing and keep the undo run open.
        typedOrDeleted_ = false;
    }
    preedit_ = event->preeditString();
    if (!preedit_.isEmpty()) {
        // Composing replaces the selection as typing does. This comes before the block and offset
        // are taken, because removing text can change both.
        cursor_.removeSelectedText();
        const QTextBlock block = cursor_.block();
        preeditBlock_ = block.blockNumber();
        preeditAt_ = cursor_.position() - block.position();
        preeditCaret_ = int(preedit_.size());
        // Without a cursor attribute the caret stands behind the composed text; a position given
        // by the input method is held within it.
        for (const QInputMethodEvent::Attribute& a : event->attributes())
            if (a.type == QInputMethodEvent::Cursor) preeditCaret_ = qBound(0, a.start, int(preedit_.size()));
        layoutFor(block).replace(preeditAt_, 0, preedit_);
        paragraphs_.changed(block);
    }
    event->accept();
    updateScrollBars();
    ensureCursorVisible();
    viewport()->update();  // the pre-edit, which is no edit of the document
    cursorMoved(false);
}

// The surrounding text is the caret's paragraph alone, so caret and anchor are given relative to
// its start: position 25 in a paragraph beginning at 20 is reported as 5. The rectangle comes from
// cursorRect(), so it follows the caret inside composed text.
QVariant LongTextView::inputMethodQuery(Qt::InputMethodQuery query) const {
    const QTextBlock block = cursor_.block();
    switch (query) {
    case Qt::ImEnabled:
        return true;
    case Qt::ImCursorRectangle:
        return QRectF(cursorRect());
    case Qt::ImFont:
        return font();
    case Qt::ImCursorPosition:
        return cursor_.position() - block.position();
    case Qt::ImAnchorPosition:
        return cursor_.anchor() - block.position();
    case Qt::ImSurroundingText:
        return block.text();
    case Qt::ImCurrentSelection:
        return cursor_.selectedText();
    case Qt::ImHints:
        return int(Qt::ImhMultiLine);
    default:
        return QAbstractScrollArea::inputMethodQuery(query);
    }
}

void LongTextView::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    // Widths, heights and line breaks were all measured with the old font, so no layout can be
    // kept.
    if (event->type() == QEvent::FontChange) relayoutAll();
}

}  // namespace editor
