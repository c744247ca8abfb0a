#pragma once
// What the user does to a LongTextView, and what it does to the text: keys, the mouse,
// drag and drop, the context menu, the X selection, an input method's composing and
// commits, the undo runs, and what the screen reader and the input method are told of
// the caret and the selection. It owns the caret (a QTextCursor on the view's document);
// the view draws, scrolls and answers where things are.

#include <QBasicTimer>
#include <QObject>
#include <QPoint>
#include <QTextCursor>
#include <QTextLayout>

#include <functional>
#include <optional>

class QContextMenuEvent;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QInputMethodEvent;
class QKeyEvent;
class QMimeData;
class QMouseEvent;
class QTextDocument;

namespace editor {

class LongTextView;

class InputControl : public QObject {
    Q_OBJECT
public:
    explicit InputControl(LongTextView& view);

    const QTextCursor& cursor() const { return cursor_; }
    void setCursor(const QTextCursor& cursor);
    // A new text: the caret at its start and nothing of the last one's editing kept.
    void reset();
    // The places kept on the screen (the x Up and Down keep to, a press, a double
    // click's), after the font changed.
    void forgetPlaces();
    // Whether a key types its text into the view.
    static bool typesText(const QKeyEvent& event);

    void undo();
    void redo();
    void cut();
    void copy();
    void paste();  // plain text only; nothing when the clipboard holds none
    void selectAll();
    // Text at the caret, in place of the selection.
    void insertPlainText(const QString& text) { cursor_.insertText(text); }

    // Whether it took the key.
    bool keyPress(QKeyEvent* event);
    void mousePress(QMouseEvent* event);
    void mouseMove(QMouseEvent* event);
    void mouseRelease(QMouseEvent* event);
    void mouseDoubleClick(QMouseEvent* event);
    void contextMenu(QContextMenuEvent* event);
    void dragEnter(QDragEnterEvent* event);
    void dragMove(QDragMoveEvent* event);
    void dragLeave();
    void drop(QDropEvent* event);
    void inputMethod(QInputMethodEvent* event);
    // Whether the event commits again what was committed or cancelled already, with
    // nothing composed since: then it is taken, to do nothing.
    bool takeLateCommit(const QInputMethodEvent& event);
    QVariant inputMethodQuery(Qt::InputMethodQuery query, const QVariant& argument) const;

    // The composition: the caret's place in it, and the formats the input method gave
    // its parts (in its own positions).
    int preeditCaret() const { return preeditCaret_; }
    bool preeditHidesCaret() const { return preeditHidesCaret_; }
    const QList<QTextLayout::FormatRange>& preeditFormats() const { return preeditFormats_; }
    // Where a drag over the view would drop, -1: none.
    int dropAt() const { return dropAt_; }

signals:
    // The caret or the selection moved, or the text under them changed.
    void cursorChanged();
    // Something to draw again that the caret's move does not say: a drop's mark.
    void dropMarkChanged();

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    QTextDocument* document() const;
    // How a screen reader is told a move: the caret before the selection (as after a key),
    // or the selection first (as after a caret set whole, a double click); the selection
    // told also when it did not change, after a key or a drag that extends it.
    // After an edit, the caret as the edit moved it. A select-all, and a caret set whole
    // (selection first) that selects all, are the whole text selected, not a caret moved.
    // A drag that extends by words or paragraphs tells the selection before and after.
    enum class Told {
        Moved,
        SelectionFirst,
        ExtendedSelection,
        ExtendedSelectionFirst,
        ExtendedAround,
        Edited,
        SelectedAll,
        Set
    };
    // After the caret or the selection moved: shown, and told to the input method and a
    // screen reader.
    void cursorMoved(Told told = Told::Moved, bool tellInputMethod = true);
    // A screen reader told what changed since it was last told, now or once the event
    // loop runs again (so that a command that sets the caret and then the selection is
    // one change to it).
    void tellReader(Told told);
    void tellReaderLater();
    void publishSelection();  // the selection as X's primary selection
    void insertAtCursor(const QMimeData* source);
    // A key that moves the caret, by the desktop's bindings: moved, with the mode it moved
    // in; nothing for other keys.
    std::optional<QTextCursor::MoveMode> moveByKey(const QKeyEvent& event);
    void movePage(int direction, QTextCursor::MoveMode mode);
    // One edit of a typing or deleting run (see the .cpp).
    enum class Run { None, Typing, Deleting };
    void editInRun(Run run, const std::function<void()>& edit);
    void startRun(Run run);  // a run of this kind may go on from here
    void selectTo(const QPoint& point);
    void autoScroll();
    void commitPreedit();
    // The caret put there; a move of the anchor too ends a word or paragraph selection.
    void setCursorPosition(int position, QTextCursor::MoveMode mode = QTextCursor::MoveAnchor);
    void extendByWords(int position, int mouseX);
    void extendByParagraphs(int position);

    LongTextView& view_;
    QTextCursor cursor_;
    qreal goalX_ = -1;  // the x up and down keys keep to, -1: the caret's own
    // The caret's height on the screen that a run of page keys keeps to.
    std::optional<int> pageY_;
    Run run_ = Run::None;
    int runEnd_ = -1;    // where the caret was after the run's last edit
    int runSteps_ = -1;  // the document's undo steps after it
    // A press inside the selection, which may become a drag of it.
    std::optional<QPoint> dragFrom_;
    // Where a selecting drag is held beyond the view, which scrolls on towards it.
    QPoint selectingTo_;
    QBasicTimer autoScroll_;
    // The left button held since a press in the text, and where that press was.
    bool mousePressed_ = false;
    QPoint pressedAt_;
    // A double click's place, while a third click there would take its paragraph, and
    // the word or paragraph those clicks took, which a selecting drag keeps whole.
    QPoint doubleClickAt_;
    QBasicTimer tripleClick_;
    QTextCursor wordOnDoubleClick_, paragraphOnTripleClick_;
    int dropAt_ = -1;
    int preeditCaret_ = 0;
    bool preeditHidesCaret_ = false;
    QList<QTextLayout::FormatRange> preeditFormats_;
    QString lateCommit_;  // a composition ended without its commit from the input method
    // The caret, and the selection's position and anchor, as a screen reader was last told them.
    int toldPosition_ = 0;
    std::pair<int, int> toldSelection_{0, 0};
    bool tellPending_ = false;
    bool movedByEdit_ = false;  // the caret moved by an edit, not yet shown for it
};

}  // namespace editor
