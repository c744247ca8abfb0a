#include "editor/input_control.h"

#include "editor/long_text_view.h"

#include <QAccessible>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDrag>
#include <QGuiApplication>
#include <QInputMethod>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>
#include <utility>

namespace editor {

namespace {

QString plainSelection(const QTextCursor& cursor) {
    QString text = cursor.selectedText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return text;
}

}  // namespace

InputControl::InputControl(LongTextView& view) : view_(view), cursor_(view.document()) {
    // As Qt's text widgets do, a reader hears the caret move whenever an edit moves it,
    // also when it comes back to where it was (a paste over a selection), and not when
    // only a move before the edit took it there (Ctrl+Backspace).
    connect(document(), &QTextDocument::cursorPositionChanged, this, [this](const QTextCursor& moved) {
        if (!moved.isCopyOf(cursor_)) return;
        // Shown and told to the input method once the edit is over (the layouts may not
        // follow it yet), unless the view's own edit does so itself.
        if (!movedByEdit_) {
            movedByEdit_ = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (!std::exchange(movedByEdit_, false)) return;
                    emit cursorChanged();
                    view_.updateMicroFocus();
                },
                Qt::QueuedConnection);
        }
        toldPosition_ = cursor_.position();
        if (!QAccessible::isActive()) return;
        QAccessibleTextCursorEvent event(&view_, cursor_.position());
        QAccessible::updateAccessibility(&event);
    });
    connect(document(), &QTextDocument::contentsChange, this, [this](int from, int removed, int added) {
        if (!QAccessible::isActive()) return;
        QTextCursor inserted(document());
        inserted.setPosition(from);
        inserted.setPosition(qMin(from + added, document()->characterCount() - 1), QTextCursor::KeepAnchor);
        const QString now = plainSelection(inserted);
        // What was removed is gone from the document; a reader is told how much.
        const QString before(removed, QLatin1Char(' '));
        if (removed == 0) {
            QAccessibleTextInsertEvent e(&view_, from, now);
            QAccessible::updateAccessibility(&e);
        } else if (added == 0) {
            QAccessibleTextRemoveEvent e(&view_, from, before);
            QAccessible::updateAccessibility(&e);
        } else {
            QAccessibleTextUpdateEvent e(&view_, from, before, now);
            QAccessible::updateAccessibility(&e);
        }
    });
}

QTextDocument* InputControl::document() const { return view_.document(); }

bool InputControl::typesText(const QKeyEvent& event) {
    // As Qt's text widgets take it: printable characters, a character outside the basic
    // plane, format and private-use characters, and Tab; not what Ctrl makes of a key
    // (Ctrl with Alt is AltGr).
    const QString text = event.text();
    if (text.isEmpty()) return false;
    const QChar c = text.at(0);
    if (c.category() == QChar::Other_Format) return true;
    if (event.modifiers() == Qt::ControlModifier || event.modifiers() == (Qt::ControlModifier | Qt::ShiftModifier))
        return false;
    return c.isPrint() || c.category() == QChar::Other_PrivateUse || c == QLatin1Char('\t') ||
           (c.isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate());
}

void InputControl::forgetPlaces() {
    // Places on the screen mean nothing in another font or another text.
    goalX_ = -1;
    pageY_.reset();
    dragFrom_.reset();
    mousePressed_ = false;
    autoScroll_.stop();
    tripleClick_.stop();
    dropAt_ = -1;
}

void InputControl::reset() {
    // Nothing of the last text's editing goes on in this one.
    cursor_ = QTextCursor(document());
    forgetPlaces();
    run_ = Run::None;
    wordOnDoubleClick_ = QTextCursor();
    paragraphOnTripleClick_ = QTextCursor();
    preeditCaret_ = 0;
    preeditHidesCaret_ = false;
    preeditFormats_.clear();
    tellReaderLater();
}

void InputControl::setCursor(const QTextCursor& cursor) {
    cursor_ = cursor;
    goalX_ = -1;
    view_.ensureCursorVisible();
    tellReaderLater();
}

void InputControl::undo() {
    // A run of Backspace and Delete is one step, as Qt merges them into one removal; its
    // undo, which puts the text back, leaves the caret where Qt leaves it: after the text.
    std::vector<std::pair<int, int>> insertions;  // from, added
    bool others = false;
    const QMetaObject::Connection watch =
        connect(document(), &QTextDocument::contentsChange, this, [&](int from, int removed, int added) {
            if (removed == 0 && added > 0)
                insertions.push_back({from, added});
            else if (removed > 0 || added > 0)
                others = true;
        });
    document()->undo(&cursor_);
    disconnect(watch);
    if (!others && insertions.size() == 1) cursor_.setPosition(insertions.front().first + insertions.front().second);
    view_.ensureCursorVisible();
    cursorMoved();
}

void InputControl::redo() {
    document()->redo(&cursor_);
    view_.ensureCursorVisible();
    cursorMoved();
}

void InputControl::cut() {
    if (!cursor_.hasSelection()) return;
    copy();
    cursor_.removeSelectedText();
    view_.ensureCursorVisible();
    cursorMoved(Told::Edited);
}

void InputControl::copy() {
    if (cursor_.hasSelection()) QGuiApplication::clipboard()->setText(plainSelection(cursor_));
}

void InputControl::paste() { insertAtCursor(QGuiApplication::clipboard()->mimeData()); }

void InputControl::selectAll() {
    const std::pair<int, int> before{cursor_.position(), cursor_.anchor()};
    cursor_.select(QTextCursor::Document);
    // As in Qt's text widgets, the input method is told only of a selection that changed.
    cursorMoved(Told::SelectedAll, before != std::pair(cursor_.position(), cursor_.anchor()));
    publishSelection();
}

void InputControl::insertAtCursor(const QMimeData* source) {
    if (!view_.canInsertFromMimeData(source)) return;
    cursor_.beginEditBlock();
    view_.insertFromMimeData(source);
    cursor_.endEditBlock();
    startRun(Run::Typing);  // typing that follows is one step of undo with it, as in Qt
    view_.ensureCursorVisible();
    cursorMoved(Told::Edited);
}

bool InputControl::keyPress(QKeyEvent* event) {
    // Matched as Qt's text widgets match them, by the desktop's key bindings: Shift+Delete
    // cuts and Shift+Insert pastes where they say so, and keys they bind to nothing do
    // nothing here (Ctrl+Up, Alt+Down …). Each command is the one the menu gives.
    const std::pair<QKeySequence::StandardKey, void (InputControl::*)()> commands[] = {
        {QKeySequence::SelectAll, &InputControl::selectAll},
        {QKeySequence::Copy, &InputControl::copy},
        {QKeySequence::Undo, &InputControl::undo},
        {QKeySequence::Redo, &InputControl::redo},
        {QKeySequence::Cut, &InputControl::cut},
        {QKeySequence::Paste, &InputControl::paste}};
    for (const auto& [key, command] : commands)
        if (event->matches(key)) {
            (this->*command)();
            // As in Qt's text widgets, an editing key tells the input method even when it
            // changed nothing (a cut of nothing); select-all and copy do not.
            if (key != QKeySequence::SelectAll && key != QKeySequence::Copy) view_.updateMicroFocus();
            event->accept();
            return true;
        }
    const auto page = [&](QKeySequence::StandardKey key, int direction, QTextCursor::MoveMode mode) {
        if (!event->matches(key)) return false;
        movePage(direction, mode);
        return true;
    };
    if (page(QKeySequence::MoveToNextPage, 1, QTextCursor::MoveAnchor) ||
        page(QKeySequence::MoveToPreviousPage, -1, QTextCursor::MoveAnchor) ||
        page(QKeySequence::SelectNextPage, 1, QTextCursor::KeepAnchor) ||
        page(QKeySequence::SelectPreviousPage, -1, QTextCursor::KeepAnchor)) {
        event->accept();
        return true;
    }
    if (const std::optional<QTextCursor::MoveMode> mode = moveByKey(*event)) {
        event->accept();
        view_.ensureCursorVisible();
        cursorMoved(*mode == QTextCursor::KeepAnchor ? Told::ExtendedSelection : Told::Moved);
        if (*mode == QTextCursor::KeepAnchor) publishSelection();
        return true;
    }
    const bool plainBackspace =
        event->key() == Qt::Key_Backspace && !(event->modifiers() & ~(Qt::ShiftModifier | Qt::GroupSwitchModifier));
    if (plainBackspace || event->matches(QKeySequence::Backspace)) {
        editInRun(Run::Deleting, [this] { cursor_.deletePreviousChar(); });
    } else if (event->matches(QKeySequence::InsertParagraphSeparator)) {
        editInRun(Run::None, [this] { cursor_.insertBlock(); });
    } else if (event->matches(QKeySequence::InsertLineSeparator)) {
        editInRun(Run::None, [this] { cursor_.insertText(QString(QChar::LineSeparator)); });
    } else if (event->matches(QKeySequence::Delete)) {
        editInRun(Run::Deleting, [this] { cursor_.deleteChar(); });
    } else if (event->matches(QKeySequence::DeleteEndOfWord) || event->matches(QKeySequence::DeleteStartOfWord)) {
        const bool forward = event->matches(QKeySequence::DeleteEndOfWord);
        editInRun(Run::None, [&] {
            if (!cursor_.hasSelection())
                cursor_.movePosition(forward ? QTextCursor::NextWord : QTextCursor::PreviousWord,
                                     QTextCursor::KeepAnchor);
            cursor_.removeSelectedText();
        });
    } else if (event->matches(QKeySequence::DeleteEndOfLine)) {
        editInRun(Run::None, [this] {
            const QTextBlock block = cursor_.block();
            const bool beforeLast = cursor_.position() == block.position() + block.length() - 2;
            cursor_.movePosition(beforeLast ? QTextCursor::Right : QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
            cursor_.removeSelectedText();
        });
    } else if (typesText(*event)) {
        editInRun(Run::Typing, [&] { cursor_.insertText(event->text()); });
    } else {
        return false;
    }
    event->accept();
    goalX_ = -1;
    view_.ensureCursorVisible();
    cursorMoved(Told::Edited);
    return true;
}

std::optional<QTextCursor::MoveMode> InputControl::moveByKey(const QKeyEvent& event) {
    // What Qt's text cursor does for each key that moves it; the moves by line use the
    // lines as drawn.
    enum Move { Cursor, LineStart, LineEnd, LineUp, LineDown };
    struct Binding {
        QKeySequence::StandardKey key;
        Move move;
        QTextCursor::MoveOperation operation;
        QTextCursor::MoveMode mode;
    };
    constexpr auto K = QTextCursor::KeepAnchor;
    constexpr auto M = QTextCursor::MoveAnchor;
    static const Binding bindings[] = {
        {QKeySequence::MoveToNextChar, Cursor, QTextCursor::Right, M},
        {QKeySequence::MoveToPreviousChar, Cursor, QTextCursor::Left, M},
        {QKeySequence::SelectNextChar, Cursor, QTextCursor::Right, K},
        {QKeySequence::SelectPreviousChar, Cursor, QTextCursor::Left, K},
        {QKeySequence::SelectNextWord, Cursor, QTextCursor::WordRight, K},
        {QKeySequence::SelectPreviousWord, Cursor, QTextCursor::WordLeft, K},
        {QKeySequence::SelectStartOfLine, LineStart, QTextCursor::NoMove, K},
        {QKeySequence::SelectEndOfLine, LineEnd, QTextCursor::NoMove, K},
        {QKeySequence::SelectStartOfBlock, Cursor, QTextCursor::StartOfBlock, K},
        {QKeySequence::SelectEndOfBlock, Cursor, QTextCursor::EndOfBlock, K},
        {QKeySequence::SelectStartOfDocument, Cursor, QTextCursor::Start, K},
        {QKeySequence::SelectEndOfDocument, Cursor, QTextCursor::End, K},
        {QKeySequence::SelectPreviousLine, LineUp, QTextCursor::Start, K},
        {QKeySequence::SelectNextLine, LineDown, QTextCursor::End, K},
        {QKeySequence::MoveToNextWord, Cursor, QTextCursor::WordRight, M},
        {QKeySequence::MoveToPreviousWord, Cursor, QTextCursor::WordLeft, M},
        {QKeySequence::MoveToEndOfBlock, Cursor, QTextCursor::EndOfBlock, M},
        {QKeySequence::MoveToStartOfBlock, Cursor, QTextCursor::StartOfBlock, M},
        {QKeySequence::MoveToNextLine, LineDown, QTextCursor::NoMove, M},
        {QKeySequence::MoveToPreviousLine, LineUp, QTextCursor::NoMove, M},
        {QKeySequence::MoveToStartOfLine, LineStart, QTextCursor::NoMove, M},
        {QKeySequence::MoveToEndOfLine, LineEnd, QTextCursor::NoMove, M},
        {QKeySequence::MoveToStartOfDocument, Cursor, QTextCursor::Start, M},
        {QKeySequence::MoveToEndOfDocument, Cursor, QTextCursor::End, M},
    };
    const Binding* binding = nullptr;
    for (const Binding& b : bindings)
        if (event.matches(b.key)) {
            binding = &b;
            break;
        }
    if (!binding) return std::nullopt;
    const int position = cursor_.position();
    switch (binding->move) {
    case Cursor:
        cursor_.movePosition(binding->operation, binding->mode);
        goalX_ = -1;
        break;
    case LineStart:
    case LineEnd: {
        // The drawn line's start, or its end before a space it hangs past the edge.
        qreal x = binding->move == LineStart ? 0 : 1e9;
        cursor_.setPosition(view_.positionLinesAway(position, 0, x), binding->mode);
        goalX_ = -1;
        break;
    }
    case LineUp:
    case LineDown: {
        const int to = view_.positionLinesAway(position, binding->move == LineDown ? 1 : -1, goalX_);
        // Extending the selection beyond the first or the last line takes it to the text's
        // start or end.
        if (to == position && binding->operation != QTextCursor::NoMove)
            cursor_.movePosition(binding->operation, binding->mode);
        else
            cursor_.setPosition(to, binding->mode);
        break;
    }
    }
    return binding->mode;
}

void InputControl::movePage(int direction, QTextCursor::MoveMode mode) {
    // As Qt's plain-text widget pages: the view scrolls by the lines a page shows whole,
    // and the caret goes to the first line at or beyond the height it stood at on the
    // screen (kept over a run of page keys), or to the first or last line at an end.
    view_.ensureCursorVisible();
    if (!pageY_) pageY_ = view_.cursorRect().top();
    qreal y = *pageY_;
    if (!view_.scrollPage(direction)) y = direction > 0 ? view_.viewport()->height() : 0;
    int position = cursor_.position();
    for (;;) {
        const int next = view_.positionLinesAway(position, direction, goalX_);
        if (next == position) break;
        position = next;
        const int top = view_.caretRectAt(position).top();
        if (direction > 0 ? top >= y : top <= y) break;
    }
    cursor_.setPosition(position, mode);
    const std::optional<int> pageY = pageY_;
    view_.ensureCursorVisible();
    cursorMoved(Told::SelectionFirst);
    pageY_ = pageY;  // cursorMoved forgets it, as any other move does
    if (mode == QTextCursor::KeepAnchor) publishSelection();
}

void InputControl::editInRun(Run run, const std::function<void()>& edit) {
    // Inside an edit block Qt's cursor does not measure its x after the edit, which
    // would lay out the whole paragraph for it; so every edit is a block, and keys of one
    // kind in a row join the block before them, as Qt merges them into one step of undo.
    // A run goes on only while nothing else changed the document or the undo history
    // since its last edit, and only from where that edit left the caret.
    const bool joins = run != Run::None && run_ == run && runEnd_ == cursor_.position() && !cursor_.hasSelection() &&
                       document()->availableUndoSteps() == runSteps_;
    if (joins)
        cursor_.joinPreviousEditBlock();
    else
        cursor_.beginEditBlock();
    // Deleting a selection is a step of its own, as in Qt; typing over one starts a run.
    const bool deletesSelection = run == Run::Deleting && cursor_.hasSelection();
    edit();
    cursor_.endEditBlock();
    startRun(deletesSelection ? Run::None : run);
}

void InputControl::startRun(Run run) {
    run_ = run;
    runEnd_ = cursor_.position();
    runSteps_ = document()->availableUndoSteps();
}

void InputControl::cursorMoved(Told told, bool tellInputMethod) {
    movedByEdit_ = false;
    pageY_.reset();
    emit cursorChanged();
    if (tellInputMethod) view_.updateMicroFocus();
    tellReader(told);
}

void InputControl::tellReaderLater() {
    movedByEdit_ = false;
    emit cursorChanged();
    view_.updateMicroFocus();
    if (tellPending_) return;
    tellPending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (tellPending_) tellReader(Told::Set);
        },
        Qt::QueuedConnection);
}

void InputControl::tellReader(Told told) {
    // What Qt's text widgets tell, in their order: a caret that moved, and a selection
    // that came, went or changed (always after a key or a drag that extends it). A
    // selection of the whole text made in one go is only that, as Qt's select-all is: a
    // reader that heard the caret move to the end of the text would read all of it.
    tellPending_ = false;
    // The caret as last told (also by an edit), and the selection as last told.
    const int position = cursor_.position(), anchor = cursor_.anchor();
    const int caretWas = std::exchange(toldPosition_, position);
    const auto [wasPosition, wasAnchor] = std::exchange(toldSelection_, std::pair(position, anchor));
    if (!QAccessible::isActive()) return;
    const bool had = wasPosition != wasAnchor, has = position != anchor;
    const int end = document()->characterCount() - 1;
    const auto whole = [end](int a, int b) { return qMin(a, b) == 0 && qMax(a, b) == end && a != b; };
    // Only a select-all of the view's own or one set whole: a key may select all too.
    const bool selectedAll =
        (told == Told::SelectedAll || told == Told::Set) && whole(position, anchor) && !whole(wasPosition, wasAnchor);
    // After an edit the caret was told as the edit moved it (see the constructor).
    const bool caret = position != caretWas && !selectedAll && told != Told::Edited;
    const bool extended =
        told == Told::ExtendedSelection || told == Told::ExtendedSelectionFirst || told == Told::ExtendedAround;
    const bool selection = extended || had != has || (has && (position != wasPosition || anchor != wasAnchor));
    const bool selectionFirst = told == Told::SelectionFirst || told == Told::ExtendedSelectionFirst ||
                                told == Told::Set || told == Told::ExtendedAround;
    const auto tellCaret = [&] {
        QAccessibleTextCursorEvent moved(&view_, position);
        QAccessible::updateAccessibility(&moved);
    };
    const auto tellSelection = [&] {
        QAccessibleTextSelectionEvent selected(&view_, anchor, position);
        QAccessible::updateAccessibility(&selected);
    };
    if (caret && !selectionFirst) tellCaret();
    if (selection) tellSelection();
    if (caret && selectionFirst) tellCaret();
    if (told == Told::ExtendedAround) tellSelection();
}

void InputControl::publishSelection() {
    // X's primary selection, which a middle click elsewhere pastes.
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard->supportsSelection() && cursor_.hasSelection())
        clipboard->setText(plainSelection(cursor_), QClipboard::Selection);
}

void InputControl::commitPreedit() {
    // The composition is committed where it stands: by the input method (ibus's plugin
    // commits at once), else here, as if it had, the input method then told to start
    // afresh (fcitx5's plugin keeps composing, and would carry the composition to
    // wherever the caret goes next). Either may commit the same text again later.
    if (!view_.paragraphs_.hasPreedit()) return;
    const QString composed = view_.paragraphs_.preedit();
    QGuiApplication::inputMethod()->commit();
    const bool committedHere = view_.paragraphs_.hasPreedit();
    if (committedHere) {
        QInputMethodEvent commit;
        commit.setCommitString(composed);
        QCoreApplication::sendEvent(&view_, &commit);
    }
    lateCommit_ = composed;
    if (committedHere) QGuiApplication::inputMethod()->reset();
}

bool InputControl::takeLateCommit(const QInputMethodEvent& event) {
    // A commit, with nothing composed since, of a composition that a click committed or
    // the user cancelled: ibus with mozc commits a composition again after its reset, and
    // Qt's ibus plugin commits a cancelled one at the next focus-out.
    if (lateCommit_.isEmpty() || !event.preeditString().isEmpty() || event.replacementLength() != 0 ||
        event.commitString() != lateCommit_)
        return false;
    lateCommit_.clear();
    return true;
}

void InputControl::setCursorPosition(int position, QTextCursor::MoveMode mode) {
    cursor_.setPosition(position, mode);
    if (mode == QTextCursor::MoveAnchor) {
        wordOnDoubleClick_ = QTextCursor();
        paragraphOnTripleClick_ = QTextCursor();
    }
}

void InputControl::mousePress(QMouseEvent* event) {
    // As Qt's text widgets take the mouse: a third click takes the paragraph with its
    // break; Shift extends the selection, by words after a double click and by
    // paragraphs after a third; a press on the selection may start a drag of it.
    pressedAt_ = event->position().toPoint();
    dragFrom_.reset();
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    mousePressed_ = true;
    commitPreedit();
    const QPoint point = event->position().toPoint();
    Told told = Told::Moved;
    if (tripleClick_.isActive() &&
        (point - doubleClickAt_).manhattanLength() < QGuiApplication::styleHints()->startDragDistance()) {
        cursor_.movePosition(QTextCursor::StartOfBlock);
        cursor_.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        cursor_.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
        paragraphOnTripleClick_ = cursor_;
        tripleClick_.stop();
    } else {
        const int at = view_.positionAt(point);
        if (event->modifiers() == Qt::ShiftModifier) {
            if (paragraphOnTripleClick_.hasSelection() || wordOnDoubleClick_.hasSelection())
                told = Told::ExtendedSelectionFirst;
            if (paragraphOnTripleClick_.hasSelection())
                extendByParagraphs(at);
            else if (wordOnDoubleClick_.hasSelection())
                extendByWords(at, point.x());
            else
                setCursorPosition(at, QTextCursor::KeepAnchor);
        } else {
            if (cursor_.hasSelection() && at >= cursor_.selectionStart() && at <= cursor_.selectionEnd() &&
                view_.isOnText(point)) {
                dragFrom_ = point;  // the selection stays until the press is a click after all
                return;
            }
            setCursorPosition(at);
        }
    }
    goalX_ = -1;
    view_.ensureCursorVisible();
    cursorMoved(told);
}

void InputControl::mouseMove(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton)) return;
    const QPoint point = event->position().toPoint();
    if (dragFrom_) {
        if ((point - *dragFrom_).manhattanLength() <= QGuiApplication::styleHints()->startDragDistance()) return;
        dragFrom_.reset();
        mousePressed_ = false;
        auto* data = new QMimeData;
        data->setText(plainSelection(cursor_));
        auto* drag = new QDrag(&view_);
        drag->setMimeData(data);
        // A move within the view is done by the drop; one to another program removes it here.
        if (drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction) == Qt::MoveAction &&
            drag->target() != view_.viewport()) {
            cursor_.removeSelectedText();
            cursorMoved(Told::Edited);
        }
        return;
    }
    // After a press, or a double or third click that took a word or a paragraph.
    if (!mousePressed_ && !wordOnDoubleClick_.hasSelection() && !paragraphOnTripleClick_.hasSelection()) return;
    // Held beyond the view, the selection goes on there, the view scrolling towards it.
    selectingTo_ = point;
    if (view_.viewport()->rect().contains(point))
        autoScroll_.stop();
    else if (!autoScroll_.isActive())
        autoScroll_.start(100, this);
    selectTo(point);
}

void InputControl::selectTo(const QPoint& point) {
    // The view does not scroll to the caret here: the drag held beyond it scrolls it.
    int at = view_.positionAt(point);
    if (view_.paragraphs_.hasPreedit() && at != view_.positionAt(pressedAt_)) {
        commitPreedit();
        at = view_.positionAt(point);
        setCursorPosition(view_.positionAt(pressedAt_));
    }
    const bool byWholes = paragraphOnTripleClick_.hasSelection() || wordOnDoubleClick_.hasSelection();
    if (paragraphOnTripleClick_.hasSelection())
        extendByParagraphs(at);
    else if (wordOnDoubleClick_.hasSelection())
        extendByWords(at, point.x());
    else if (!view_.paragraphs_.hasPreedit())
        setCursorPosition(at, QTextCursor::KeepAnchor);
    cursorMoved(byWholes ? Told::ExtendedAround : Told::ExtendedSelection);
}

void InputControl::autoScroll() {
    // As Qt's plain-text widget: a line or 20 pixels a step, the faster the farther
    // beyond the edge the pointer is held.
    selectTo(selectingTo_);
    const QRect visible = view_.viewport()->rect();
    const QPoint& at = selectingTo_;
    const int deltaY = qMax(at.y() - visible.top(), visible.bottom() - at.y()) - visible.height();
    const int deltaX = qMax(at.x() - visible.left(), visible.right() - at.x()) - visible.width();
    int delta = qMax(deltaX, deltaY);
    if (delta < 0) return;
    delta = qMax(delta, 7);
    autoScroll_.start(4900 / (delta * delta), this);
    if (deltaY > 0) view_.scrollByLines(at.y() < visible.center().y() ? -1 : 1);
    if (deltaX > 0)
        view_.horizontalScrollBar()->triggerAction(at.x() < visible.center().x()
                                                       ? QAbstractSlider::SliderSingleStepSub
                                                       : QAbstractSlider::SliderSingleStepAdd);
}

void InputControl::extendByWords(int position, int mouseX) {
    // Inside the double-clicked word the selection is that word; beyond it, it reaches to
    // the nearer edge of the word under the pointer, and keeps the first word whole.
    const QTextCursor& word = wordOnDoubleClick_;
    if (position >= word.selectionStart() && position <= word.selectionEnd()) {
        cursor_ = word;
        return;
    }
    QTextCursor probe = word;
    probe.setPosition(position, QTextCursor::KeepAnchor);
    if (!probe.movePosition(QTextCursor::StartOfWord)) return;
    const int wordStart = probe.position();
    if (!probe.movePosition(QTextCursor::EndOfWord)) return;
    const int wordEnd = probe.position();
    const QRect startRect = view_.caretRectAt(wordStart), endRect = view_.caretRectAt(wordEnd);
    if (startRect.top() != endRect.top() || wordEnd == wordStart) return;
    if (mouseX < startRect.left() || mouseX > endRect.left()) return;
    cursor_.setPosition(position < word.position() ? word.selectionEnd() : word.selectionStart());
    cursor_.setPosition(mouseX - startRect.left() < endRect.left() - mouseX ? wordStart : wordEnd,
                        QTextCursor::KeepAnchor);
    publishSelection();
}

void InputControl::extendByParagraphs(int position) {
    const QTextCursor& paragraph = paragraphOnTripleClick_;
    if (position >= paragraph.selectionStart() && position <= paragraph.selectionEnd()) {
        cursor_ = paragraph;
        return;
    }
    if (position < paragraph.position()) {
        cursor_.setPosition(paragraph.selectionEnd());
        cursor_.setPosition(position, QTextCursor::KeepAnchor);
        cursor_.movePosition(QTextCursor::StartOfBlock, QTextCursor::KeepAnchor);
    } else {
        cursor_.setPosition(paragraph.selectionStart());
        cursor_.setPosition(position, QTextCursor::KeepAnchor);
        cursor_.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        cursor_.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
    }
    publishSelection();
}

void InputControl::mouseRelease(QMouseEvent* event) {
    // A selecting drag let go beyond the view: the caret comes into view, as in Qt.
    if (autoScroll_.isActive()) {
        autoScroll_.stop();
        view_.ensureCursorVisible();
    }
    const QPoint point = event->position().toPoint();
    if (dragFrom_ && event->button() == Qt::LeftButton) {
        // A press on the selection that did not become a drag: a click there.
        dragFrom_.reset();
        mousePressed_ = false;
        setCursorPosition(view_.positionAt(point));
        cursorMoved(Told::SelectionFirst);
        return;
    }
    if (mousePressed_) {
        mousePressed_ = false;
        publishSelection();
        cursorMoved(Told::ExtendedSelectionFirst);
    } else if (event->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection()) {
        const QMimeData* selection = QGuiApplication::clipboard()->mimeData(QClipboard::Selection);
        setCursorPosition(view_.positionAt(point));
        insertAtCursor(selection);
    }
}

void InputControl::mouseDoubleClick(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    dragFrom_.reset();
    commitPreedit();
    setCursorPosition(view_.positionAt(event->position().toPoint()));
    const auto [start, end] = view_.drawnLine(cursor_.position());
    if (end > start) cursor_.select(QTextCursor::WordUnderCursor);
    wordOnDoubleClick_ = cursor_;
    doubleClickAt_ = event->position().toPoint();
    tripleClick_.start(QGuiApplication::styleHints()->mouseDoubleClickInterval(), this);
    cursorMoved(Told::SelectionFirst);
    publishSelection();
}

void InputControl::dragEnter(QDragEnterEvent* event) {
    if (view_.canInsertFromMimeData(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void InputControl::dragMove(QDragMoveEvent* event) {
    if (!view_.canInsertFromMimeData(event->mimeData())) {
        event->ignore();
        return;
    }
    const int at = view_.positionAt(event->position().toPoint());
    // The selection dragged onto itself is no move.
    const bool ontoItself = event->source() == &view_ && at >= cursor_.selectionStart() && at <= cursor_.selectionEnd();
    dropAt_ = ontoItself ? -1 : at;
    if (ontoItself)
        event->ignore();
    else
        event->acceptProposedAction();
    emit dropMarkChanged();
}

void InputControl::dragLeave() {
    dropAt_ = -1;
    emit dropMarkChanged();
}

void InputControl::drop(QDropEvent* event) {
    dropAt_ = -1;
    emit dropMarkChanged();
    const QMimeData* data = event->mimeData();
    const int at = view_.positionAt(event->position().toPoint());
    if (!view_.canInsertFromMimeData(data) ||
        (event->source() == &view_ && at >= cursor_.selectionStart() && at <= cursor_.selectionEnd())) {
        event->ignore();
        return;
    }
    QTextCursor target(document());
    target.setPosition(at);
    cursor_.beginEditBlock();  // a move is one step of undo
    if (event->source() == &view_ && event->dropAction() == Qt::MoveAction) {
        cursor_.removeSelectedText();
        event->setDropAction(Qt::CopyAction);  // removed here, not again by the drag's source
    }
    cursor_.setPosition(target.position());
    view_.insertFromMimeData(data);
    cursor_.endEditBlock();
    startRun(Run::Typing);
    event->accept();
    view_.activateWindow();
    view_.setFocus(Qt::MouseFocusReason);
    view_.ensureCursorVisible();
    cursorMoved(Told::Edited);
}

void InputControl::contextMenu(QContextMenuEvent* event) {
    // Qt's own items, in its own words (its translation speaks Japanese for them), each
    // with its key as Qt shows it where no other action of the window takes that key.
    const auto item = [this](const char* text, std::optional<QKeySequence::StandardKey> key) {
        QString label = QCoreApplication::translate("QWidgetTextControl", text);
        if (!key || QCoreApplication::testAttribute(Qt::AA_DontShowShortcutsInContextMenus)) return label;
        const QKeySequence sequence(*key);
        const QList<QAction*> actions = view_.window()->findChildren<QAction*>();
        const bool taken = std::any_of(actions.begin(), actions.end(),
                                       [&](const QAction* a) { return a->shortcuts().contains(sequence); });
        return taken ? label : label + QLatin1Char('\t') + sequence.toString(QKeySequence::NativeText);
    };
    QMenu menu(&view_);
    const bool selected = cursor_.hasSelection();
    menu.addAction(item("&Undo", QKeySequence::Undo), this, &InputControl::undo)
        ->setEnabled(document()->isUndoAvailable());
    menu.addAction(item("&Redo", QKeySequence::Redo), this, &InputControl::redo)
        ->setEnabled(document()->isRedoAvailable());
    menu.addSeparator();
    menu.addAction(item("Cu&t", QKeySequence::Cut), this, &InputControl::cut)->setEnabled(selected);
    menu.addAction(item("&Copy", QKeySequence::Copy), this, &InputControl::copy)->setEnabled(selected);
    menu.addAction(item("&Paste", QKeySequence::Paste), this, &InputControl::paste)
        ->setEnabled(view_.canInsertFromMimeData(QGuiApplication::clipboard()->mimeData()));
    menu.addAction(item("Delete", std::nullopt), this, [this] { cursor_.removeSelectedText(); })->setEnabled(selected);
    menu.addSeparator();
    menu.addAction(item("Select All", QKeySequence::SelectAll), this, &InputControl::selectAll)
        ->setEnabled(!document()->isEmpty());
    menu.exec(event->globalPos());
    view_.ensureCursorVisible();
    cursorMoved();
}

void InputControl::timerEvent(QTimerEvent* event) {
    if (event->timerId() == tripleClick_.timerId())
        tripleClick_.stop();
    else if (event->timerId() == autoScroll_.timerId())
        autoScroll();
    else
        QObject::timerEvent(event);
}

void InputControl::inputMethod(QInputMethodEvent* event) {
    // As Qt's text widgets take it: a new pre-edit, a commit or a replacement first
    // removes the selection; the commit replaces the text the event names around the
    // caret; the pre-edit is shown at the caret with the formats the input method gave.
    const QString& preedit = event->preeditString();
    const bool gettingInput =
        !event->commitString().isEmpty() || preedit != view_.paragraphs_.preedit() || event->replacementLength() > 0;
    if (!gettingInput && event->attributes().isEmpty()) {
        event->ignore();
        return;
    }
    // A composition withdrawn without a commit was cancelled; the input method may yet
    // commit it (see takeLateCommit).
    const QString& shown = view_.paragraphs_.preedit();
    if (!preedit.isEmpty())
        lateCommit_.clear();
    else if (event->commitString().isEmpty() && event->replacementLength() == 0 && !shown.isEmpty())
        lateCommit_ = shown;
    else
        lateCommit_.clear();
    view_.showPreedit(QString());  // no composition in the layouts while the document changes
    cursor_.beginEditBlock();
    const bool replaces = event->replacementLength() > 0 || event->replacementStart() != 0;
    if (!event->commitString().isEmpty() || replaces) {
        // The text around the caret that the event names, with the selection, replaced
        // once: reconversion (mozc's) names the selected text itself, which removing the
        // selection first and then the named text would remove twice.
        const int last = document()->characterCount() - 1;
        const int from = qBound(0, cursor_.position() + event->replacementStart(), last);
        const int to = qBound(from, from + event->replacementLength(), last);
        QTextCursor replaced = cursor_;
        if (replaces) {
            const bool selected = cursor_.hasSelection();
            replaced.setPosition(selected ? qMin(from, cursor_.selectionStart()) : from);
            replaced.setPosition(selected ? qMax(to, cursor_.selectionEnd()) : to, QTextCursor::KeepAnchor);
        }
        replaced.insertText(event->commitString());
    } else if (gettingInput) {
        cursor_.removeSelectedText();
    }
    for (const QInputMethodEvent::Attribute& a : event->attributes()) {
        if (a.type != QInputMethodEvent::Selection) continue;
        const int start = cursor_.block().position() + a.start;
        const int last = document()->characterCount() - 1;
        cursor_.setPosition(qBound(0, start, last));
        cursor_.setPosition(qBound(0, start + a.length, last), QTextCursor::KeepAnchor);
    }
    cursor_.endEditBlock();
    if (gettingInput && !event->commitString().isEmpty()) startRun(Run::Typing);

    preeditCaret_ = int(preedit.size());
    preeditHidesCaret_ = false;
    preeditFormats_.clear();
    for (const QInputMethodEvent::Attribute& a : event->attributes()) {
        if (a.type == QInputMethodEvent::Cursor) {
            preeditCaret_ = qBound(0, a.start, int(preedit.size()));
            preeditHidesCaret_ = a.length == 0;
        } else if (a.type == QInputMethodEvent::TextFormat) {
            const QTextCharFormat format = qvariant_cast<QTextFormat>(a.value).toCharFormat();
            if (format.isValid() && a.length > 0) preeditFormats_.append({a.start, a.length, format});
        }
    }
    view_.showPreedit(preedit);
    event->accept();
    view_.ensureCursorVisible();
    cursorMoved();
}

QVariant InputControl::inputMethodQuery(Qt::InputMethodQuery query, const QVariant& argument) const {
    // Qt's text widgets' answers, with the paragraph around the caret cut to a window
    // of it: an input method asks on every key, and a paragraph can be very long.
    constexpr int kAround = 1024;
    const QTextBlock block = cursor_.block();
    const int blockEnd = block.position() + block.length() - 1;
    const int windowStart = qMax(block.position(), qMin(cursor_.position(), cursor_.anchor()) - kAround);
    const int windowEnd = qMin(blockEnd, qMax(cursor_.position(), cursor_.anchor()) + kAround);
    const auto textBetween = [this](int from, int to) {
        QTextCursor range(document());
        range.setPosition(from);
        range.setPosition(to, QTextCursor::KeepAnchor);
        return range.selectedText();
    };
    switch (query) {
    case Qt::ImEnabled:
        return view_.isEnabled();
    case Qt::ImReadOnly:
        return false;
    case Qt::ImHints:
        return int(view_.inputMethodHints() | Qt::ImhMultiLine);
    case Qt::ImCursorRectangle:
        return QRectF(view_.cursorRect());
    case Qt::ImAnchorRectangle: {
        if (!cursor_.hasSelection()) return QRectF(view_.cursorRect());
        const QRect anchor = view_.characterRect(cursor_.anchor());
        return QRectF(anchor.left(), anchor.top(), 1, anchor.height());
    }
    case Qt::ImFont:
        return view_.font();
    case Qt::ImCursorPosition:
        if (argument.canConvert<QPointF>() && !argument.toPointF().isNull())
            return view_.positionAt(argument.toPointF().toPoint()) - windowStart;
        return cursor_.position() - windowStart;
    case Qt::ImAnchorPosition:
        return cursor_.anchor() - windowStart;
    case Qt::ImAbsolutePosition:
        return cursor_.position();
    case Qt::ImSurroundingText:
        return textBetween(windowStart, windowEnd);
    case Qt::ImCurrentSelection:
        return cursor_.selectedText();
    case Qt::ImMaximumTextLength:
        return QVariant();  // no limit
    case Qt::ImTextBeforeCursor:
    case Qt::ImTextAfterCursor: {
        // As much as asked for (1024 unless said), whole paragraphs joined by line breaks.
        const int most = argument.isValid() ? argument.toInt() : 1024;
        const bool before = query == Qt::ImTextBeforeCursor;
        QTextBlock edge = block;
        int length = before ? cursor_.position() - block.position() : blockEnd - cursor_.position();
        while (length < most) {
            const QTextBlock next = before ? edge.previous() : edge.next();
            if (!next.isValid()) break;
            edge = next;
            length += next.length();
        }
        int from = before ? edge.position() : cursor_.position();
        int to = before ? cursor_.position() : edge.position() + edge.length() - 1;
        // The caret's own paragraph, when it alone is longer than asked for: that much of it.
        if (edge == block && to - from > most) (before ? from : to) = before ? to - most : from + most;
        QString text = textBetween(from, to);
        text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
        return text;
    }
    default:
        return QVariant();
    }
}

}  // namespace editor
