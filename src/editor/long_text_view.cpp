#include "editor/long_text_view.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextOption>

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

}  // namespace

struct LongTextView::Paragraph {
    ParagraphLayout layout;
};

LongTextView::LongTextView(QWidget* parent) : QAbstractScrollArea(parent), document_(new QTextDocument(this)) {
    document_->setDocumentLayout(new NoLayout(document_));
    document_->setUndoRedoEnabled(true);
    cursor_ = QTextCursor(document_);
    paragraphs_.push_back(std::make_unique<Paragraph>());
    configure(paragraphs_.back()->layout);
    connect(document_, &QTextDocument::contentsChange, this, &LongTextView::contentsChanged);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
}

LongTextView::~LongTextView() = default;

QString LongTextView::toPlainText() const { return document_->toPlainText(); }

void LongTextView::setPlainText(const QString& text) {
    document_->setPlainText(text);
    cursor_ = QTextCursor(document_);
    relayoutAll();
}

void LongTextView::setTextCursor(const QTextCursor& cursor) {
    cursor_ = cursor;
    goalX_ = -1;
    run_ = Run::None;
    ensureCursorVisible();
    restartBlink();
    viewport()->update();
}

void LongTextView::cut() {
    if (!cursor_.hasSelection()) return;
    copy();
    cursor_.removeSelectedText();
    ensureCursorVisible();
    viewport()->update();
}

void LongTextView::copy() {
    if (!cursor_.hasSelection()) return;
    QString text = cursor_.selectedText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    QGuiApplication::clipboard()->setText(text);
}

void LongTextView::paste() {
    // A clipboard nobody owns hands over an empty object: nothing to paste.
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasText() || data->text().isEmpty()) return;
    cursor_.insertText(data->text());
    ensureCursorVisible();
    viewport()->update();
}

void LongTextView::setWordWrap(bool on) {
    wrap_ = on;
    relayoutAll();
}

std::optional<qreal> LongTextView::wrapWidth() const {
    if (!wrap_) return std::nullopt;
    return qMax<qreal>(viewport()->width() - 2 * kMargin, 1);
}

void LongTextView::configure(ParagraphLayout& layout) const {
    layout.setFont(font());
    layout.setTabStopDistance(QTextOption().tabStopDistance());  // Qt's 80 pixels, as in the other view
    layout.setWrapWidth(wrapWidth());
}

void LongTextView::relayoutAll() {
    paragraphs_.clear();
    for (QTextBlock b = document_->begin(); b.isValid(); b = b.next()) {
        auto p = std::make_unique<Paragraph>();
        configure(p->layout);
        p->layout.setText(b.text());
        paragraphs_.push_back(std::move(p));
    }
    updateScrollBars();
    viewport()->update();
}

ParagraphLayout& LongTextView::layoutFor(const QTextBlock& block) const {
    return paragraphs_[size_t(qBound(0, block.blockNumber(), int(paragraphs_.size()) - 1))]->layout;
}

const ParagraphLayout& LongTextView::layoutOf(const QTextBlock& block) const { return layoutFor(block); }

void LongTextView::contentsChanged(int from, int removed, int added) {
    if (preeditBlock_ >= 0) {
        // Changed under a composition (the input method changes the text only once it
        // is withdrawn): laid out again without it.
        preedit_.clear();
        preeditBlock_ = -1;
        relayoutAll();
        return;
    }
    const int blocks = document_->blockCount();
    const QTextBlock first = document_->findBlock(from);
    const QTextBlock last = document_->findBlock(from + added);
    if (blocks == int(paragraphs_.size()) && first == last) {
        // Within one paragraph, as typing is: only its pieces that changed.
        layoutFor(first).replace(from - first.position(), removed, first.text().mid(from - first.position(), added));
    } else {
        // Paragraphs split or joined: those laid out again.
        const int newCount = last.blockNumber() - first.blockNumber() + 1;
        const int oldCount = newCount - (blocks - int(paragraphs_.size()));
        auto at = paragraphs_.begin() + first.blockNumber();
        paragraphs_.erase(at, at + qMax(oldCount, 0));
        std::vector<std::unique_ptr<Paragraph>> fresh;
        for (QTextBlock b = first; b.isValid() && b.blockNumber() <= last.blockNumber(); b = b.next()) {
            auto p = std::make_unique<Paragraph>();
            configure(p->layout);
            p->layout.setText(b.text());
            fresh.push_back(std::move(p));
        }
        paragraphs_.insert(paragraphs_.begin() + first.blockNumber(), std::make_move_iterator(fresh.begin()),
                           std::make_move_iterator(fresh.end()));
    }
    updateScrollBars();
    viewport()->update();
}

qreal LongTextView::blockTop(int blockNumber) const {
    qreal y = 0;
    for (int i = 0; i < blockNumber && i < int(paragraphs_.size()); ++i) y += paragraphs_[size_t(i)]->layout.height();
    return y;
}

qreal LongTextView::documentHeight() const { return blockTop(int(paragraphs_.size())); }

void LongTextView::updateScrollBars() {
    const int height = int(std::ceil(documentHeight())) + 2 * kMargin;
    verticalScrollBar()->setRange(0, qMax(0, height - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(QFontMetrics(font()).height());
    qreal width = 0;
    if (!wrap_)
        for (const auto& p : paragraphs_) width = qMax(width, p->layout.naturalWidth());
    const int contents = int(std::ceil(width)) + 2 * kMargin + 1;  // and the caret
    horizontalScrollBar()->setRange(0, wrap_ ? 0 : qMax(0, contents - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
}

qsizetype LongTextView::shownPosition(const QTextBlock& block, qsizetype position) const {
    if (block.blockNumber() != preeditBlock_ || position < preeditAt_) return position;
    return position + preedit_.size();
}

qsizetype LongTextView::documentPosition(const QTextBlock& block, qsizetype shown) const {
    if (block.blockNumber() != preeditBlock_ || shown <= preeditAt_) return shown;
    return qMax(preeditAt_, shown - preedit_.size());
}

void LongTextView::withdrawPreedit() {
    if (preeditBlock_ < 0) return;
    const QTextBlock block = document_->findBlockByNumber(preeditBlock_);
    if (block.isValid()) layoutFor(block).replace(preeditAt_, preedit_.size(), QString());
    preedit_.clear();
    preeditBlock_ = -1;
}

QRect LongTextView::cursorRect() const {
    const QTextBlock block = cursor_.block();
    const ParagraphLayout& layout = layoutFor(block);
    const qsizetype at = cursor_.position() - block.position();
    const qsizetype position =
        block.blockNumber() == preeditBlock_ && at == preeditAt_ ? at + preeditCaret_ : shownPosition(block, at);
    const int lineIndex = layout.lineForPosition(position);
    qreal y = blockTop(block.blockNumber());
    for (int i = 0; i < lineIndex; ++i) y += layout.line(i).height();
    const qreal x = layout.xForPosition(position);
    return QRect(int(x) + kMargin - horizontalScrollBar()->value(), int(y) + kMargin - verticalScrollBar()->value(), 1,
                 int(layout.line(lineIndex).height()));
}

void LongTextView::ensureCursorVisible() {
    const QRect r = cursorRect();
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

int LongTextView::positionAt(const QPoint& point) const {
    const qreal y = point.y() + verticalScrollBar()->value() - kMargin;
    const qreal x = point.x() + horizontalScrollBar()->value() - kMargin;
    qreal top = 0;
    QTextBlock block = document_->begin();
    for (; block.isValid(); block = block.next()) {
        const qreal h = layoutFor(block).height();
        if (y < top + h || !block.next().isValid()) break;
        top += h;
    }
    const ParagraphLayout& layout = layoutFor(block);
    int line = 0;
    for (qreal lineTop = top; line + 1 < layout.lineCount(); ++line) {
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
    const int selectionStart = cursor_.selectionStart(), selectionEnd = cursor_.selectionEnd();
    QTextCharFormat selected;
    selected.setBackground(palette().brush(QPalette::Highlight));
    selected.setForeground(palette().brush(QPalette::HighlightedText));
    painter.setPen(palette().color(QPalette::Text));
    qreal top = kMargin - scroll.y();
    for (QTextBlock block = document_->begin(); block.isValid() && top < exposed.bottom(); block = block.next()) {
        const ParagraphLayout& layout = layoutFor(block);
        const qreal height = layout.height();
        if (top + height >= exposed.top()) {
            QList<QTextLayout::FormatRange> selections;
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
            layout.draw(&painter, origin, QRectF(exposed).translated(-origin), selections);
        }
        top += height;
    }
    if (hasFocus() && caretShown_ && !cursor_.hasSelection())
        painter.fillRect(cursorRect(), palette().color(QPalette::Text));
}

void LongTextView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    if (wrap_) {
        for (const auto& p : paragraphs_) p->layout.setWrapWidth(wrapWidth());
    }
    updateScrollBars();
}

void LongTextView::scrollContentsBy(int, int) { viewport()->update(); }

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
    const int lines = qMax(1, viewport()->height() / qMax(1, QFontMetrics(font()).height()) - 1);
    bool handled = true;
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
        } else if (!event->text().isEmpty() &&
                   (event->text().at(0).isPrint() || event->text() == QLatin1String("\t"))) {
            editInRun(Run::Typing, [&] { cursor_.insertText(event->text()); });
        } else {
            handled = false;
        }
    }
    if (handled && !typedOrDeleted_) run_ = Run::None;
    typedOrDeleted_ = false;
    if (!handled) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
    if (event->key() != Qt::Key_Up && event->key() != Qt::Key_Down && event->key() != Qt::Key_PageUp &&
        event->key() != Qt::Key_PageDown)
        goalX_ = -1;
    ensureCursorVisible();
    restartBlink();
    viewport()->update();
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
    runEnd_ = cursor_.position();
    typedOrDeleted_ = true;
}

void LongTextView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    run_ = Run::None;
    const QTextCursor::MoveMode mode =
        event->modifiers() & Qt::ShiftModifier ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor;
    cursor_.setPosition(positionAt(event->position().toPoint()), mode);
    goalX_ = -1;
    restartBlink();
    viewport()->update();
}

void LongTextView::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton)) return;
    cursor_.setPosition(positionAt(event->position().toPoint()), QTextCursor::KeepAnchor);
    ensureCursorVisible();
    viewport()->update();
}

void LongTextView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    cursor_.setPosition(positionAt(event->position().toPoint()));
    cursor_.select(QTextCursor::WordUnderCursor);
    viewport()->update();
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
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    const bool selected = cursor_.hasSelection();
    menu.addAction(item("&Undo", QKeySequence::Undo), this, [this] { document_->undo(&cursor_); })
        ->setEnabled(document_->isUndoAvailable());
    menu.addAction(item("&Redo", QKeySequence::Redo), this, [this] { document_->redo(&cursor_); })
        ->setEnabled(document_->isRedoAvailable());
    menu.addSeparator();
    menu.addAction(item("Cu&t", QKeySequence::Cut), this, &LongTextView::cut)->setEnabled(selected);
    menu.addAction(item("&Copy", QKeySequence::Copy), this, &LongTextView::copy)->setEnabled(selected);
    menu.addAction(item("&Paste", QKeySequence::Paste), this, &LongTextView::paste)
        ->setEnabled(data && data->hasText() && !data->text().isEmpty());
    menu.addAction(item("Delete", std::nullopt), this, [this] { cursor_.removeSelectedText(); })->setEnabled(selected);
    menu.addSeparator();
    menu.addAction(item("Select All", QKeySequence::SelectAll), this, [this] { cursor_.select(QTextCursor::Document); })
        ->setEnabled(!document_->isEmpty());
    menu.exec(event->globalPos());
    viewport()->update();
}

void LongTextView::restartBlink() {
    caretShown_ = true;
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
    blink_.stop();
    viewport()->update();
}

void LongTextView::inputMethodEvent(QInputMethodEvent* event) {
    withdrawPreedit();
    if (!event->commitString().isEmpty() || event->replacementLength() > 0) {
        if (event->replacementLength() > 0 || event->replacementStart() != 0) {
            const int at = cursor_.position() + event->replacementStart();
            cursor_.setPosition(at);
            cursor_.setPosition(at + event->replacementLength(), QTextCursor::KeepAnchor);
        }
        editInRun(Run::Typing, [&] { cursor_.insertText(event->commitString()); });
    }
    preedit_ = event->preeditString();
    if (!preedit_.isEmpty()) {
        cursor_.removeSelectedText();
        const QTextBlock block = cursor_.block();
        preeditBlock_ = block.blockNumber();
        preeditAt_ = cursor_.position() - block.position();
        preeditCaret_ = int(preedit_.size());
        for (const QInputMethodEvent::Attribute& a : event->attributes())
            if (a.type == QInputMethodEvent::Cursor) preeditCaret_ = qBound(0, a.start, int(preedit_.size()));
        layoutFor(block).replace(preeditAt_, 0, preedit_);
    }
    event->accept();
    updateScrollBars();
    ensureCursorVisible();
    restartBlink();
    viewport()->update();
}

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
    if (event->type() == QEvent::FontChange) relayoutAll();
}

}  // namespace editor
