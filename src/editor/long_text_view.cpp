/*
 * Shows a long plain text in a scroll area: it draws, scrolls and answers where positions lie, and
 * hands keys, mouse, drags and composing to the InputControl, which owns the caret. An edit comes
 * back through the document's contentsChange: contentsChanged updates paragraphs_, repaints the
 * band that changed and refits the scroll bars. Caret moves come back as cursorChanged, which
 * repaints the caret or the selection. Heights in paragraphs_ count from the first paragraph's
 * top; add kMargin for scroll bar values, then take off the scroll value for viewport coordinates.
 * Positions in a paragraph also come in two kinds, the document's and the shown ones, which count
 * the text being composed, so each lookup in a layout converts first.
 */
#include "editor/long_text_view.h"

#include "editor/input_control.h"
#include "editor/text_view_accessible.h"

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextBlock>
#include <QTextDocument>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace editor {

namespace {

// Between the viewport's edge and the text, as QPlainTextEdit's document margin.
constexpr int kMargin = 4;

// The document's own layout would lay out every paragraph whole after each change;
// this view lays them out itself, so the document is given one that does nothing.
class NoLayout : public QAbstractTextDocumentLayout {
public:
    using QAbstractTextDocumentLayout::QAbstractTextDocumentLayout;
    // These answers only satisfy the base class: sizes are empty and no point hits a position, so
    // ask the view for geometry, not the document.
    void draw(QPainter*, const PaintContext&) override {}
    int hitTest(const QPointF&, Qt::HitTestAccuracy) const override { return -1; }
    int pageCount() const override { return 1; }
    QSizeF documentSize() const override { return QSizeF(); }
    QRectF frameBoundingRect(QTextFrame*) const override { return QRectF(); }
    QRectF blockBoundingRect(const QTextBlock&) const override { return QRectF(); }

protected:
    void documentChanged(int, int, int) override {}
};

}  // namespace

// The order matters: the paragraphs are set up before contentsChange is connected, and that
// connection is made before the input control exists.
LongTextView::LongTextView(QWidget* parent) : QAbstractScrollArea(parent), document_(new QTextDocument(this)) {
    installTextViewAccessible();
    document_->setDocumentLayout(new NoLayout(document_));
    document_->setUndoRedoEnabled(true);
    // A paragraph laid out gives its true height and width: the scroll bars follow
    // once the event loop runs.
    paragraphs_.setLaidOutHandler([this] {
        // Many paragraphs may be laid out in one paint; the flag lets them share one queued
        // update.
        if (scrollBarsPending_) return;
        scrollBarsPending_ = true;
        // With the view as its context, the queued call is dropped if the view is destroyed first.
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Cleared before the update, not after: updateScrollBars can lay out paragraphs
                // itself through lineAt, and the heights found there must be able to queue another
                // round.
                scrollBarsPending_ = false;
                updateScrollBars();
            },
            Qt::QueuedConnection);
    });
    paragraphs_.reset(*document_, font(), wrapWidth());
    // The layouts follow a change before the input control tells anyone of it.
    connect(document_, &QTextDocument::contentsChange, this, &LongTextView::contentsChanged);
    // The scroll bar's arrows and its page clicks scroll by whole lines, as Qt's
    // plain-text widget's, whose scroll bar counts lines.
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, [this](int action) {
        // actionTriggered comes when the slider position is already set but the value is not, so a
        // position set here replaces the one Qt proposed. An arrow counts lines from the old
        // value; a page or an end takes Qt's position and moves it on to a line's top. Dragging
        // the slider is left alone and may stop within a line.
        QScrollBar* v = verticalScrollBar();
        if (action == QAbstractSlider::SliderSingleStepAdd || action == QAbstractSlider::SliderSingleStepSub)
            v->setSliderPosition(valueLinesAway(v->value(), action == QAbstractSlider::SliderSingleStepAdd ? 1 : -1));
        else if (action != QAbstractSlider::SliderNoAction && action != QAbstractSlider::SliderMove)
            v->setSliderPosition(firstLineFrom(v->sliderPosition()));
    });
    // Qt calls slots in the order they were connected, so anything the input control connects to
    // the document from here on runs after contentsChanged has updated the layouts.
    input_ = std::make_unique<InputControl>(*this);
    connect(input_.get(), &InputControl::cursorChanged, this, &LongTextView::cursorChanged);
    connect(input_.get(), &InputControl::dropMarkChanged, viewport(), qOverload<>(&QWidget::update));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    viewport()->setCursor(Qt::IBeamCursor);
    // paintEvent never clears the background; it relies on this automatic fill in the palette's
    // Base colour.
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    viewport()->setAcceptDrops(true);
}

LongTextView::~LongTextView() = default;

QString LongTextView::toPlainText() const { return document_->toPlainText(); }

// The composition goes first, as it belongs to a paragraph about to be replaced. The input control
// is reset last, so that whatever is asked about the caret from then on is measured in the new
// layouts.
void LongTextView::setPlainText(const QString& text) {
    paragraphs_.setPreedit(QTextBlock(), 0, QString());
    document_->setPlainText(text);
    relayoutAll();
    input_->reset();
}

QTextCursor LongTextView::textCursor() const { return input_->cursor(); }

void LongTextView::setTextCursor(const QTextCursor& cursor) { input_->setCursor(cursor); }

void LongTextView::undo() { input_->undo(); }
void LongTextView::redo() { input_->redo(); }
void LongTextView::cut() { input_->cut(); }
void LongTextView::copy() { input_->copy(); }
void LongTextView::paste() { input_->paste(); }
void LongTextView::selectAll() { input_->selectAll(); }

bool LongTextView::canInsertFromMimeData(const QMimeData* source) const {
    // An X clipboard or selection that nobody owns hands over an empty object (Qt 6.4's
    // own text control crashed on it): no text, nothing to insert.
    return source && source->hasText() && !source->text().isEmpty();
}

void LongTextView::insertFromMimeData(const QMimeData* source) {
    if (canInsertFromMimeData(source)) input_->insertPlainText(source->text());
}

void LongTextView::setWordWrap(bool on) {
    wrap_ = on;
    relayoutAll();
}

// No value means paragraphs are not wrapped. The width is held to at least 1: a viewport 6 pixels
// wide would otherwise give 6 - 8 = -2.
std::optional<qreal> LongTextView::wrapWidth() const {
    if (!wrap_) return std::nullopt;
    return qMax<qreal>(viewport()->width() - 2 * kMargin, 1);
}

// For changes that touch the whole text at once: new text, wrapping or the font. Edits go through
// contentsChanged instead, which keeps to what changed.
void LongTextView::relayoutAll() {
    paragraphs_.reset(*document_, font(), wrapWidth());
    updateScrollBars();
    viewport()->update();
}

ParagraphLayout& LongTextView::layoutFor(const QTextBlock& block) const { return paragraphs_.layout(block); }

const ParagraphLayout& LongTextView::layoutOf(const QTextBlock& block) const { return layoutFor(block); }

int LongTextView::paragraphsLaidOut() const { return paragraphs_.laidOutCount(); }

// The change's top and bottom are text heights, brought here to viewport ones: a change from 100
// to 120 with the view scrolled to 50 repaints 54 to 74. An infinite bottom stands for everything
// below, cut off at the viewport's foot.
void LongTextView::contentsChanged(int from, int removed, int added) {
    const ParagraphStack::Change change = paragraphs_.documentChanged(*document_, from, removed, added);
    const qreal top = change.top + kMargin - verticalScrollBar()->value();
    const qreal bottom =
        std::isinf(change.bottom) ? viewport()->height() : change.bottom + kMargin - verticalScrollBar()->value();
    if (bottom > 0 && top < viewport()->height())
        viewport()->update(QRect(0, int(std::floor(top)), viewport()->width(), int(std::ceil(bottom - top))));
    // Comes after the repaint, which used the old scroll value. If a shorter text pulls that value
    // down, scrollContentsBy repaints the whole viewport anyway.
    updateScrollBars();
}

// The composition is placed at the caret, counted from its paragraph's start. It can change the
// paragraph's size without any contentsChange, so the scroll bars are refitted here.
void LongTextView::showPreedit(const QString& text) {
    const QTextBlock block = input_->cursor().block();
    paragraphs_.setPreedit(block, input_->cursor().position() - block.position(), text);
    updateScrollBars();
    viewport()->update();  // the composition, which is no edit of the document
}

// Takes a height from the first paragraph's top, so callers first add the scroll value and take
// off the margin.
QTextBlock LongTextView::blockAtY(qreal y) const { return document_->findBlockByNumber(paragraphs_.blockAt(y)); }

void LongTextView::updateScrollBars() {
    // As far down as Qt's plain-text widget goes: to the first line at the top edge below
    // which all the rest shows whole, above the margin.
    const qreal lastBottom = paragraphs_.totalHeight() + kMargin;
    // The smallest scroll value that shows the last line with the margin below it. With 50 lines
    // of 20, the text ends at 1004; in a viewport of 300 this gives 709, which falls within the
    // line from 704 to 724, so the maximum becomes 724 and no line is cut at the top. At kMargin
    // or less, the text fits and the range is 0.
    const qreal from = lastBottom + kMargin + 1 - viewport()->height();
    int maximum = 0;
    if (from > kMargin) {
        const auto [top, bottom] = lineAt(from);
        maximum = int(top >= from ? top : bottom);
    }
    verticalScrollBar()->setRange(0, maximum);
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(int(paragraphs_.lineHeight()));
    // One pixel more than the text and its margins, so a caret at the end of the widest line still
    // shows: a widest line of 500.2 makes 501 + 8 + 1 = 510, and in a viewport of 400 a range of
    // 110.
    const int contents = int(std::ceil(wrap_ ? 0 : paragraphs_.widest())) + 2 * kMargin + 1;  // and the caret
    horizontalScrollBar()->setRange(0, wrap_ ? 0 : qMax(0, contents - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setSingleStep(20);
}

qreal LongTextView::lineTop(const QTextBlock& block, int line) const {
    return paragraphs_.lineTop(block, line) + kMargin - verticalScrollBar()->value();
}

// A one-pixel-wide caret place in viewport coordinates, as high as its line. It takes a shown
// position, so a document position must go through shownPosition first.
QRect LongTextView::rectAt(const QTextBlock& block, qsizetype shown) const {
    const ParagraphLayout& layout = layoutFor(block);
    const int line = layout.lineForPosition(shown);
    const qreal x = layout.xForPosition(shown);
    return QRect(int(x) + kMargin - horizontalScrollBar()->value(), int(lineTop(block, line)), 1,
                 int(layout.line(line).height()));
}

// While the caret stands where text is being composed, the input method says where in that text it
// is: at 5 in the paragraph, with a composition caret of 2, it is drawn at shown position 7.
QRect LongTextView::cursorRect() const {
    const QTextCursor& cursor = input_->cursor();
    const QTextBlock block = cursor.block();
    const qsizetype at = cursor.position() - block.position();
    const bool composing = block.blockNumber() == paragraphs_.preeditBlock() && at == paragraphs_.preeditAt();
    return rectAt(block, composing ? at + input_->preeditCaret() : paragraphs_.shownPosition(block, at));
}

QRect LongTextView::characterRect(int position) const {
    // As Qt's text widgets give it to a screen reader: from where the character stands on
    // its line, as wide as its advance and as high as the font, on the line's baseline;
    // nothing at the end of the text.
    const QTextBlock block = document_->findBlock(position);
    // characterCount includes the separator that ends the last paragraph: "abc" counts 4, so
    // position 3 is the end of the text and has no rectangle.
    if (!block.isValid() || position >= document_->characterCount() - 1) return QRect();
    const qsizetype shown = paragraphs_.shownPosition(block, position - block.position());
    const ParagraphLayout& layout = layoutFor(block);
    const int line = layout.lineForPosition(shown);
    const QFontMetrics metrics(font());
    // A block's length includes its separator, so its last position has no visible character and
    // is measured as a line feed.
    const QString character = position < block.position() + block.length() - 1
                                  ? QString(document_->characterAt(position))
                                  : QStringLiteral("\n");
    const qreal x = layout.xForPosition(shown, line) + kMargin - horizontalScrollBar()->value();
    const qreal baseline = lineTop(block, line) + layout.line(line).ascent;
    // A font's height is its ascent plus its descent, so this top is the baseline less the ascent:
    // with 12 and 4 and a baseline at 100, the rectangle runs from 88 to 104.
    return QRect(int(x), int(baseline + metrics.descent() - metrics.height()), metrics.horizontalAdvance(character),
                 metrics.height());
}

// The bounds, in document positions, of the line as wrapped on the screen, not of the paragraph.
// Going to shown positions and back keeps the text being composed out of the count.
std::pair<int, int> LongTextView::drawnLine(int position) const {
    const QTextBlock block = document_->findBlock(position);
    const ParagraphLayout& layout = layoutFor(block);
    const ParagraphLayout::Line& line =
        layout.line(layout.lineForPosition(paragraphs_.shownPosition(block, position - block.position())));
    return {block.position() + int(paragraphs_.documentPosition(block, line.start)),
            block.position() + int(paragraphs_.documentPosition(block, line.end))};
}

// Walks line by line from the position's own line, crossing into the next or previous paragraph
// when one runs out, then takes the place nearest goalX there. A negative goalX is filled in with
// the position's x; a caller that passes it back keeps its column across shorter lines.
int LongTextView::positionLinesAway(int position, int lines, qreal& goalX) const {
    QTextBlock block = document_->findBlock(position);
    const ParagraphLayout* layout = &layoutFor(block);
    const qsizetype shown = paragraphs_.shownPosition(block, position - block.position());
    int line = layout->lineForPosition(shown);
    if (goalX < 0) goalX = layout->xForPosition(shown);
    int moved = 0;
    for (; moved < qAbs(lines); ++moved) {
        const int next = line + (lines > 0 ? 1 : -1);
        if (next >= 0 && next < layout->lineCount()) {
            line = next;
            continue;
        }
        const QTextBlock other = lines > 0 ? block.next() : block.previous();
        // At either end of the text the walk stops with what it has: ten lines down with only
        // three left moves three.
        if (!other.isValid()) break;
        block = other;
        layout = &layoutFor(block);
        // Going down enters a paragraph at its first line, going up at its last.
        line = lines > 0 ? 0 : layout->lineCount() - 1;
    }
    // With lines at 0 this is passed over, and the result is the place at goalX on the same line.
    if (lines != 0 && moved == 0) return position;  // no line there: the caret stays
    return block.position() + int(paragraphs_.documentPosition(block, layout->positionAt(line, goalX)));
}

// Unlike cursorRect, this takes any position and leaves the composition's own caret out.
QRect LongTextView::caretRectAt(int position) const {
    const QTextBlock block = document_->findBlock(position);
    return rectAt(block, paragraphs_.shownPosition(block, position - block.position()));
}

// Takes and returns heights as the scroll bar counts them, margin included but not the scroll
// value. With lines of 20, a y of 30 gives 24 and 44, and a y of exactly 24 gives the same line,
// as a line owns its top edge but not its bottom one.
std::pair<qreal, qreal> LongTextView::lineAt(qreal y) const {
    const QTextBlock block = blockAtY(y - kMargin);
    const ParagraphLayout& layout = layoutFor(block);
    qreal top = paragraphs_.top(block.blockNumber()) + kMargin;
    int line = 0;
    for (; line + 1 < layout.lineCount() && top + layout.line(line).height() <= y; ++line)
        top += layout.line(line).height();
    return {top, top + layout.line(line).height()};
}

int LongTextView::scrollValueFor(qreal lineTop) const {
    // A line at the top edge, but the text's first line with the margin above it.
    return lineTop <= kMargin ? 0 : qMin(int(lineTop), verticalScrollBar()->maximum());
}

// Rounds down the text, never up it: with lines at 4, 24 and 44, a y of 24 stays at 24, but 30
// goes on to 44, so the line cut by y is left above the edge.
int LongTextView::firstLineFrom(qreal y) const {
    const auto [top, bottom] = lineAt(y);
    return scrollValueFor(top >= y || y <= kMargin ? top : bottom);
}

int LongTextView::valueLinesAway(int value, int lines) const {
    const int maximum = verticalScrollBar()->maximum();
    // Scroll value 0 shows the margin, so it is read as the first line's top; scrollValueFor turns
    // that back into 0.
    qreal top = value == 0 ? kMargin : value;
    // A line's bottom is the next line's top, so each step down goes there: two lines from 24 lead
    // to 64. The walk ends at the scroll bar's maximum.
    for (; lines > 0 && top < maximum; --lines) top = lineAt(top).second;
    // One pixel above a line's top lies in the line before: from 44, lineAt(43) gives 24. From
    // within a line, such as 30, the first step only reaches that line's own top.
    for (; lines < 0 && top > kMargin; ++lines) top = lineAt(top - 1).first;
    return scrollValueFor(top);
}

void LongTextView::scrollByLines(int lines) {
    verticalScrollBar()->setValue(valueLinesAway(verticalScrollBar()->value(), lines));
}

// True only over a line's own text: the margins, the space right of a line's end and the area
// below the last line are all outside.
bool LongTextView::isOnText(const QPoint& point) const {
    const qreal y = point.y() + verticalScrollBar()->value() - kMargin;
    if (y < 0 || y >= paragraphs_.totalHeight()) return false;
    const QTextBlock block = blockAtY(y);
    const ParagraphLayout& layout = layoutFor(block);
    qreal top = paragraphs_.top(block.blockNumber());
    int line = 0;
    for (; line + 1 < layout.lineCount() && y >= top + layout.line(line).height(); ++line)
        top += layout.line(line).height();
    const qreal x = point.x() + horizontalScrollBar()->value() - kMargin;
    return x >= 0 && x < layout.xForPosition(layout.line(line).end, line);
}

void LongTextView::wheelEvent(QWheelEvent* event) {
    // The vertical wheel scrolls whole lines, as many a notch as the desktop says, as
    // Qt's plain-text widget does; other turns go to the scroll bars.
    const QPoint delta = event->angleDelta();
    // A turn as much sideways as vertical counts as sideways.
    if (qAbs(delta.y()) <= qAbs(delta.x()) || event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier)) {
        QAbstractScrollArea::wheelEvent(event);
        return;
    }
    const int perNotch = QGuiApplication::styleHints()->wheelScrollLines();
    // A notch is 120, but fine wheels and touchpads send less, so the rest is carried over. At 3
    // lines a notch, a turn of 30 adds 90 and scrolls nothing; the next 30 makes 180, which
    // scrolls one line and keeps 60. Division rounds towards zero, so this works the same both
    // ways.
    wheelRemainder_ += delta.y() * perNotch;
    int lines = wheelRemainder_ / 120;
    wheelRemainder_ -= lines * 120;
    // At most a page a turn, as a scroll bar takes it: the lines that show whole.
    const int page = qMax(1, int((viewport()->height() - kMargin - 1) / paragraphs_.lineHeight()));
    // Lines beyond a page are dropped, not carried over, as the remainder has already been reduced
    // by them.
    lines = qBound(-page, lines, page);
    // A positive turn is away from the user, towards the start of the text, hence the sign.
    scrollByLines(-lines);
    event->accept();
}

// Returns false, without scrolling, when the view is already at that end, so a caller can tell
// that no page was left.
bool LongTextView::scrollPage(int direction) {
    QScrollBar* v = verticalScrollBar();
    const int height = viewport()->height();
    if (direction > 0) {
        if (paragraphs_.totalHeight() + 2 * kMargin - v->value() <= height) return false;  // the end, margin too
        // The line at the viewport's bottom edge becomes the top one, so a line cut there is seen
        // whole next. With lines of 20 and a height of 300, the first page down goes from 0 to
        // 284.
        v->setValue(scrollValueFor(lineAt(v->value() + height).first));
    } else {
        if (v->value() == 0) return false;
        // A page back, rounded down the text to a whole line, so what was at the top does not move
        // beyond the bottom edge by more than it has to.
        v->setValue(firstLineFrom(v->value() - height));
    }
    return true;
}

void LongTextView::ensureCursorVisible() { scrollToShow(cursorRect()); }

void LongTextView::centerCursor() {
    const QRect caret = cursorRect();
    QScrollBar* v = verticalScrollBar();
    // The first line from half a viewport above the caret's middle: scrolled to 200, with that
    // middle at 350 in a height of 300, it starts from 400.
    v->setValue(firstLineFrom(v->value() + caret.center().y() - viewport()->height() / 2));
    // Measures the caret again after the scroll, and brings it in sideways too.
    ensureCursorVisible();
}

void LongTextView::ensureVisible(int position) {
    const QTextBlock block = document_->findBlock(position);
    scrollToShow(rectAt(block, paragraphs_.shownPosition(block, position - block.position())));
}

// The rectangle is in viewport coordinates, so adding the scroll value gives heights that
// scrollValueFor and firstLineFrom take. With lines of 20, a height of 300 and no scrolling yet, a
// line at 304 needs 304 + 20 - 300 = 24, which is itself a line's top. A rectangle already in view
// scrolls nothing.
void LongTextView::scrollToShow(const QRect& r) {
    const QRect area = viewport()->rect();
    // As Qt's plain-text widget scrolls: by whole lines, a line above to the top edge,
    // one below to where it shows whole, the first line that then shows at the top.
    QScrollBar* v = verticalScrollBar();
    if (r.top() < 0)
        v->setValue(scrollValueFor(v->value() + r.top()));
    else if (r.bottom() > area.bottom())
        v->setValue(firstLineFrom(v->value() + r.top() + r.height() - area.height()));
    // Sideways, a place beyond the edge comes to the middle.
    QScrollBar* h = horizontalScrollBar();
    // In a width of 400, a caret at x 450 scrolls by 250 and lands at 200.
    if (r.left() < area.left() || r.right() > area.right()) h->setValue(h->value() + r.center().x() - area.width() / 2);
}

// The reverse of rectAt: from a viewport point to the nearest document position. Within the
// paragraph, lines are passed until one's bottom lies below the point; the last line takes
// whatever remains.
int LongTextView::positionAt(const QPoint& point) const {
    const qreal y = point.y() + verticalScrollBar()->value() - kMargin;
    const qreal x = point.x() + horizontalScrollBar()->value() - kMargin;
    // Below the text is its end, as in Qt's plain-text widget.
    if (y >= paragraphs_.totalHeight()) return document_->characterCount() - 1;
    const QTextBlock block = blockAtY(y);
    const ParagraphLayout& layout = layoutFor(block);
    int line = 0;
    for (qreal lineTop = paragraphs_.top(block.blockNumber()); line + 1 < layout.lineCount(); ++line) {
        lineTop += layout.line(line).height();
        if (y < lineTop) break;
    }
    return block.position() + int(paragraphs_.documentPosition(block, layout.positionAt(line, x)));
}

namespace {

// The keys Qt's text widgets keep from the window's shortcuts while they have the focus:
// typing, moving and the common editing commands.
bool isCommonTextEditKey(const QKeyEvent& key) {
    const Qt::KeyboardModifiers m = key.modifiers();
    if (m == Qt::NoModifier || m == Qt::ShiftModifier || m == Qt::KeypadModifier) {
        // Qt numbers keys that stand for a character below Key_Escape, and keys such as arrows and
        // function keys from there up, so this covers typed text.
        if (key.key() < Qt::Key_Escape) return true;
        switch (key.key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Delete:
        case Qt::Key_Home:
        case Qt::Key_End:
        case Qt::Key_Backspace:
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Tab:
            return true;
        default:
            return false;
        }
    }
    // Reached only with other modifiers than those above, so here the desktop's own bindings
    // decide.
    for (const QKeySequence::StandardKey k :
         {QKeySequence::Copy, QKeySequence::Paste, QKeySequence::Cut, QKeySequence::Redo, QKeySequence::Undo,
          QKeySequence::MoveToNextWord, QKeySequence::MoveToPreviousWord, QKeySequence::MoveToStartOfDocument,
          QKeySequence::MoveToEndOfDocument, QKeySequence::SelectNextWord, QKeySequence::SelectPreviousWord,
          QKeySequence::SelectStartOfLine, QKeySequence::SelectEndOfLine, QKeySequence::SelectStartOfBlock,
          QKeySequence::SelectEndOfBlock, QKeySequence::SelectStartOfDocument, QKeySequence::SelectEndOfDocument,
          QKeySequence::SelectAll})
        if (key.matches(k)) return true;
    return false;
}

}  // namespace

bool LongTextView::event(QEvent* event) {
    // The key comes to the view as a press (which a screen reader hears), not to a
    // shortcut of the window's.
    if (event->type() == QEvent::ShortcutOverride && isCommonTextEditKey(*static_cast<QKeyEvent*>(event))) {
        event->accept();
        return true;
    }
    // Tab is typed, as in Qt's text widgets, not a move to the next widget.
    if (event->type() == QEvent::KeyPress) {
        // QWidget's event handling would use Tab to change the focus before keyPressEvent saw it,
        // so the key is handed over directly. With Ctrl or Alt held it takes the usual way.
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            keyPressEvent(key);
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

void LongTextView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    const QRect exposed = event->rect();
    const QPointF scroll(horizontalScrollBar()->value(), verticalScrollBar()->value());
    const QTextCursor& cursor = input_->cursor();
    const int selectionStart = cursor.selectionStart(), selectionEnd = cursor.selectionEnd();
    QTextCharFormat selected;
    selected.setBackground(palette().brush(QPalette::Highlight));
    selected.setForeground(palette().brush(QPalette::HighlightedText));
    painter.setPen(palette().color(QPalette::Text));
    // Only paragraphs that meet the exposed area are visited, so the cost of a paint depends on
    // what shows and not on the length of the text.
    QTextBlock block = blockAtY(exposed.top() + scroll.y() - kMargin);
    for (qreal top = kMargin - scroll.y() + paragraphs_.top(block.blockNumber());
         block.isValid() && top < exposed.bottom(); block = block.next()) {
        QList<QTextLayout::FormatRange> selections;
        // The selection is cut to this paragraph and counted from its start: 8 to 25, in a
        // paragraph at 10 of length 12, becomes 0 to 12. The length includes the separator, so a
        // selection running on into the next paragraph reaches one past this one's text.
        const int from = qMax(selectionStart, block.position()) - block.position();
        const int to = qMin(selectionEnd, block.position() + block.length()) - block.position();
        if (selectionEnd > selectionStart && to > from) {
            const int a = int(paragraphs_.shownPosition(block, from)), b = int(paragraphs_.shownPosition(block, to));
            selections.append({a, b - a, selected});
        }
        // The input method counts its formats from the composition's start, so they are shifted to
        // where it stands in the paragraph.
        if (block.blockNumber() == paragraphs_.preeditBlock())
            for (const QTextLayout::FormatRange& f : input_->preeditFormats())
                selections.append({int(paragraphs_.preeditAt()) + f.start, f.length, f.format});
        const QPointF origin(kMargin - scroll.x(), top);
        layoutFor(block).draw(&painter, origin, QRectF(exposed).translated(-origin), selections);
        // Read after drawing, since a paragraph's true height is known once it is laid out; read
        // earlier, it could misplace the next paragraph.
        top += paragraphs_.height(block.blockNumber());
    }
    // What is now on the screen, kept for cursorChanged, which must repaint the old places after
    // the caret has moved on. The caret's place is kept even when the caret itself is not drawn.
    paintedSelection_ = {selectionStart, selectionEnd};
    paintedCaret_ = cursorRect();
    const bool composingHidesCaret = paragraphs_.hasPreedit() && input_->preeditHidesCaret();
    if (hasFocus() && caretShown_ && !composingHidesCaret)
        painter.fillRect(paintedCaret_, palette().color(QPalette::Text));
    // The drop mark depends on neither focus nor blinking, as a drag may come over a view that has
    // no focus.
    if (const int dropAt = input_->dropAt(); dropAt >= 0) {
        const QTextBlock at = document_->findBlock(dropAt);
        painter.fillRect(rectAt(at, paragraphs_.shownPosition(at, dropAt - at.position())),
                         palette().color(QPalette::Text));
    }
}

void LongTextView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // Without wrapping, the line layouts do not depend on the width; the scroll bars below do in
    // either case.
    if (wrap_) paragraphs_.setWrapWidth(wrapWidth());
    updateScrollBars();
}

void LongTextView::scrollContentsBy(int, int) {
    // The whole viewport is painted anew rather than shifted, which also renews paintedCaret_ and
    // paintedSelection_ for the new scroll value.
    viewport()->update();
    updateMicroFocus();  // the caret moved on the screen: an input method's window follows it
}

void LongTextView::keyPressEvent(QKeyEvent* event) {
    // A key the view does not take goes to the window, as from Qt's text widgets: the
    // scroll area's own arrow and page keys would scroll it.
    if (!input_->keyPress(event)) event->ignore();
}

void LongTextView::cursorChanged() {
    // Keeps the caret lit while it moves, instead of letting it vanish in the dark half of a
    // blink.
    restartBlink();
    // Without a selection, now or on the screen, only the caret's old and new places.
    const QTextCursor& cursor = input_->cursor();
    if (cursor.hasSelection() || paintedSelection_.first != paintedSelection_.second) {
        viewport()->update();
    } else {
        viewport()->update(paintedCaret_);
        viewport()->update(cursorRect());
    }
}

void LongTextView::mousePressEvent(QMouseEvent* event) { input_->mousePress(event); }
void LongTextView::mouseMoveEvent(QMouseEvent* event) { input_->mouseMove(event); }
void LongTextView::mouseReleaseEvent(QMouseEvent* event) { input_->mouseRelease(event); }
void LongTextView::mouseDoubleClickEvent(QMouseEvent* event) { input_->mouseDoubleClick(event); }
void LongTextView::dragEnterEvent(QDragEnterEvent* event) { input_->dragEnter(event); }
void LongTextView::dragMoveEvent(QDragMoveEvent* event) { input_->dragMove(event); }
void LongTextView::dragLeaveEvent(QDragLeaveEvent*) { input_->dragLeave(); }
void LongTextView::dropEvent(QDropEvent* event) { input_->drop(event); }
void LongTextView::contextMenuEvent(QContextMenuEvent* event) { input_->contextMenu(event); }
bool LongTextView::takeLateCommit(const QInputMethodEvent& event) { return input_->takeLateCommit(event); }

void LongTextView::inputMethodEvent(QInputMethodEvent* event) {
    // Asked first, as a commit that repeats one already made must not reach inputMethod and insert
    // its text twice.
    if (input_->takeLateCommit(*event))
        event->accept();
    else
        input_->inputMethod(event);
}

QVariant LongTextView::inputMethodQuery(Qt::InputMethodQuery query) const {
    return inputMethodQuery(query, QVariant());
}

QVariant LongTextView::inputMethodQuery(Qt::InputMethodQuery query, QVariant argument) const {
    const QVariant answer = input_->inputMethodQuery(query, argument);
    // An invalid answer means the input control has none, and the base class is asked. For the
    // maximum text length the invalid answer stands, so the base class's default does not replace
    // it.
    return answer.isValid() || query == Qt::ImMaximumTextLength ? answer : QAbstractScrollArea::inputMethodQuery(query);
}

void LongTextView::restartBlink() {
    caretShown_ = true;
    // The flash time covers a whole cycle, so the caret toggles at half of it: 1000 ms gives 500
    // on and 500 off. At 0 or less the desktop wants no blinking, and the caret stays lit.
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    if (flash > 0 && hasFocus())
        blink_.start(flash / 2, this);
    else
        blink_.stop();
}

void LongTextView::timerEvent(QTimerEvent* event) {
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
    // caretShown_ is left as it is: paintEvent hides the caret without focus, and restartBlink
    // lights it again when focus returns.
    blink_.stop();
    viewport()->update();
}

void LongTextView::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        relayoutAll();
        // The places the input control kept were measured in the old font and no longer match the
        // lines just laid out.
        input_->forgetPlaces();
    }
}

}  // namespace editor
