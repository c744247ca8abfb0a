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

namespace editor {

namespace {

// Text a key types into the view, as Qt's text widgets take it: printable characters,
// a character outside the basic plane, format and private-use characters, and Tab;
// not what Ctrl (without Alt, as AltGr is) makes of a key.
bool typesText(const QKeyEvent& event) {
    const QString text = event.text();
    if (text.isEmpty()) return false;
    const QChar c = text.at(0);
    if (c.category() == QChar::Other_Format) return true;
    const Qt::KeyboardModifiers m = event.modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    if (m == Qt::ControlModifier || m == (Qt::ControlModifier | Qt::ShiftModifier)) return false;
    return c.isPrint() || c.category() == QChar::Other_PrivateUse || c == QLatin1Char('\t') ||
           (c.isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate());
}

QString plainSelection(const QTextCursor& cursor) {
    QString text = cursor.selectedText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return text;
}

}  // namespace

InputControl::InputControl(LongTextView& view) : view_(view), cursor_(view.document()) {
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

void InputControl::reset() {
    cursor_ = QTextCursor(document());
    preeditCaret_ = 0;
    preeditFormats_.clear();
    cursorMoved();
}

void InputControl::setCursor(const QTextCursor& cursor) {
    cursor_ = cursor;
    goalX_ = -1;
    run_ = Run::None;
    view_.ensureCursorVisible();
    cursorMoved();
}

void InputControl::undo() {
    document()->undo(&cursor_);
    run_ = Run::None;
    view_.ensureCursorVisible();
    cursorMoved();
}

void InputControl::redo() {
    document()->redo(&cursor_);
    run_ = Run::None;
    view_.ensureCursorVisible();
    cursorMoved();
}

void InputControl::cut() {
    if (!cursor_.hasSelection()) return;
    copy();
    cursor_.removeSelectedText();
    view_.ensureCursorVisible();
    cursorMoved();
}

void InputControl::copy() {
    if (cursor_.hasSelection()) QGuiApplication::clipboard()->setText(plainSelection(cursor_));
}

void InputControl::paste() { insertAtCursor(QGuiApplication::clipboard()->mimeData()); }

void InputControl::selectAll() {
    cursor_.select(QTextCursor::Document);
    cursorMoved();
    publishSelection();
}

void InputControl::insertAtCursor(const QMimeData* source) {
    if (!view_.canInsertFromMimeData(source)) return;
    run_ = Run::None;
    view_.insertFromMimeData(source);
    view_.ensureCursorVisible();
    cursorMoved();
}

void InputControl::moveVertically(int lines, QTextCursor::MoveMode mode) {
    cursor_.setPosition(view_.positionLinesAway(cursor_.position(), lines, goalX_), mode);
}

bool InputControl::keyPress(QKeyEvent* event) {
    const QTextCursor::MoveMode mode =
        event->modifiers() & Qt::ShiftModifier ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor;
    const bool word = event->modifiers() & Qt::ControlModifier;
    const int lines = view_.linesPerPage();
    const bool vertical = event->key() == Qt::Key_Up || event->key() == Qt::Key_Down ||
                          event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown;
    bool handled = true;
    // The standard keys first: Shift+Delete cuts and Shift+Insert pastes where the
    // desktop's bindings say so.
    if (event->matches(QKeySequence::Undo)) {
        document()->undo(&cursor_);
    } else if (event->matches(QKeySequence::Redo)) {
        document()->redo(&cursor_);
    } else if (event->matches(QKeySequence::SelectAll)) {
        cursor_.select(QTextCursor::Document);
    } else if (event->matches(QKeySequence::Copy)) {
        copy();
    } else if (event->matches(QKeySequence::Cut)) {
        cut();
    } else if (event->matches(QKeySequence::Paste)) {
        paste();
    } else if (event->matches(QKeySequence::DeleteStartOfWord)) {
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
        case Qt::Key_End:
            if (word) {
                cursor_.movePosition(event->key() == Qt::Key_Home ? QTextCursor::Start : QTextCursor::End, mode);
            } else {
                // The drawn line's start, or its end before a space it hangs past the edge.
                qreal x = event->key() == Qt::Key_Home ? 0 : 1e9;
                cursor_.setPosition(view_.positionLinesAway(cursor_.position(), 0, x), mode);
            }
            break;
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
    if (handled && !typedOrDeleted_) run_ = Run::None;
    typedOrDeleted_ = false;
    if (!handled) return false;
    event->accept();
    if (!vertical) goalX_ = -1;
    view_.ensureCursorVisible();
    cursorMoved();
    if (cursor_.hasSelection() && mode == QTextCursor::KeepAnchor) publishSelection();
    return true;
}

void InputControl::editInRun(Run run, const std::function<void()>& edit) {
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

void InputControl::cursorMoved() {
    emit cursorChanged();
    if (!QAccessible::isActive()) return;
    QAccessibleTextCursorEvent moved(&view_, cursor_.position());
    QAccessible::updateAccessibility(&moved);
    QAccessibleTextSelectionEvent selection(&view_, cursor_.selectionStart(), cursor_.selectionEnd());
    selection.setCursorPosition(cursor_.position());
    QAccessible::updateAccessibility(&selection);
}

void InputControl::publishSelection() {
    // X's primary selection, which a middle click elsewhere pastes.
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard->supportsSelection() && cursor_.hasSelection())
        clipboard->setText(plainSelection(cursor_), QClipboard::Selection);
}

void InputControl::mousePress(QMouseEvent* event) {
    // A click ends a composition with its text taken, as in Qt's text widgets.
    if (view_.paragraphs_.hasPreedit()) QGuiApplication::inputMethod()->commit();
    if (event->button() != Qt::LeftButton) return;
    run_ = Run::None;
    goalX_ = -1;
    const QPoint point = event->position().toPoint();
    const int at = view_.positionAt(point);
    const bool extend = event->modifiers() & Qt::ShiftModifier;
    if (tripleClick_.isActive() &&
        (point - doubleClickAt_).manhattanLength() < QGuiApplication::styleHints()->startDragDistance()) {
        // A third click: the line as drawn.
        tripleClick_.stop();
        const auto [start, end] = view_.drawnLine(at);
        cursor_.setPosition(start);
        cursor_.setPosition(end, QTextCursor::KeepAnchor);
        cursorMoved();
        publishSelection();
        return;
    }
    if (!extend && cursor_.hasSelection() && at >= cursor_.selectionStart() && at < cursor_.selectionEnd()) {
        dragFrom_ = point;  // the selection stays until the press is a click after all
        return;
    }
    cursor_.setPosition(at, extend ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor);
    cursorMoved();
}

void InputControl::mouseMove(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton)) return;
    const QPoint point = event->position().toPoint();
    if (dragFrom_) {
        if ((point - *dragFrom_).manhattanLength() < QGuiApplication::styleHints()->startDragDistance()) return;
        dragFrom_.reset();
        auto* data = new QMimeData;
        data->setText(plainSelection(cursor_));
        auto* drag = new QDrag(&view_);
        drag->setMimeData(data);
        // A move within the view is done by the drop; one to another program removes it here.
        if (drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction) == Qt::MoveAction &&
            drag->target() != view_.viewport()) {
            cursor_.removeSelectedText();
            cursorMoved();
        }
        return;
    }
    selectTo(point);
    // Held beyond the view, the selection goes on there, scrolling, without further moves.
    if (view_.viewport()->rect().contains(point)) {
        autoScroll_.stop();
    } else {
        selectingTo_ = point;
        autoScroll_.start(50, this);
    }
}

void InputControl::selectTo(const QPoint& point) {
    cursor_.setPosition(view_.positionAt(point), QTextCursor::KeepAnchor);
    view_.ensureCursorVisible();
    cursorMoved();
}

void InputControl::mouseRelease(QMouseEvent* event) {
    autoScroll_.stop();
    const QPoint point = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        if (dragFrom_) {
            dragFrom_.reset();
            cursor_.setPosition(view_.positionAt(point));
            cursorMoved();
        }
        publishSelection();
    } else if (event->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection()) {
        const QMimeData* selection = QGuiApplication::clipboard()->mimeData(QClipboard::Selection);
        if (!view_.canInsertFromMimeData(selection)) return;
        cursor_.setPosition(view_.positionAt(point));
        insertAtCursor(selection);
    }
}

void InputControl::mouseDoubleClick(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    dragFrom_.reset();
    cursor_.setPosition(view_.positionAt(event->position().toPoint()));
    cursor_.select(QTextCursor::WordUnderCursor);
    cursorMoved();
    publishSelection();
    doubleClickAt_ = event->position().toPoint();
    tripleClick_.start(QGuiApplication::styleHints()->mouseDoubleClickInterval(), this);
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
    run_ = Run::None;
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
    event->accept();
    view_.activateWindow();
    view_.setFocus(Qt::MouseFocusReason);
    view_.ensureCursorVisible();
    cursorMoved();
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
    run_ = Run::None;
    view_.ensureCursorVisible();
    cursorMoved();
}

void InputControl::timerEvent(QTimerEvent* event) {
    if (event->timerId() == tripleClick_.timerId())
        tripleClick_.stop();
    else if (event->timerId() == autoScroll_.timerId())
        selectTo(selectingTo_);
    else
        QObject::timerEvent(event);
}

void InputControl::inputMethod(QInputMethodEvent* event) {
    view_.showPreedit(QString());
    if (!event->commitString().isEmpty() || event->replacementLength() > 0) {
        if (event->replacementLength() > 0 || event->replacementStart() != 0) {
            const int at = cursor_.position() + event->replacementStart();
            cursor_.setPosition(at);
            cursor_.setPosition(at + event->replacementLength(), QTextCursor::KeepAnchor);
        }
        editInRun(Run::Typing, [&] { cursor_.insertText(event->commitString()); });
        typedOrDeleted_ = false;
    }
    const QString preedit = event->preeditString();
    if (!preedit.isEmpty()) {
        cursor_.removeSelectedText();
        preeditCaret_ = int(preedit.size());
        for (const QInputMethodEvent::Attribute& a : event->attributes())
            if (a.type == QInputMethodEvent::Cursor) preeditCaret_ = qBound(0, a.start, int(preedit.size()));
        view_.showPreedit(preedit);
    }
    event->accept();
    view_.ensureCursorVisible();
    cursorMoved();
}

QVariant InputControl::inputMethodQuery(Qt::InputMethodQuery query, const QVariant&) const {
    const QTextBlock block = cursor_.block();
    switch (query) {
    case Qt::ImEnabled:
        return true;
    case Qt::ImCursorRectangle:
        return QRectF(view_.cursorRect());
    case Qt::ImFont:
        return view_.font();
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
        return QVariant();
    }
}

}  // namespace editor
