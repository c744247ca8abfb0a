#pragma once
// A plain-text view over a QTextDocument that lays out each paragraph in pieces
// (editor/paragraph_layout.h), so that typing into a paragraph of 16,000 characters
// costs what it costs in a short one. The document and its cursor are Qt's own: undo,
// QTextCursor editing and the position arithmetic stay as QPlainTextEdit has them.
//
// It shows the text, the selection and a blinking caret; takes typing, an input
// method's composing (drawn in place) and commits, the editing and moving keys, clicks,
// double-clicks, drags of the selection and drops, the X selection's middle-click
// paste, cut, copy and paste with Qt's own context menu; scrolls; and speaks to a
// screen reader through Qt's accessible text interface.

#include "editor/paragraph_stack.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QTextCursor>

#include <functional>
#include <vector>

class QMimeData;
class QTextDocument;
class QTextBlock;

namespace editor {

class LongTextView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit LongTextView(QWidget* parent = nullptr);
    ~LongTextView() override;

    QTextDocument* document() const { return document_; }
    QString toPlainText() const;
    void setPlainText(const QString& text);

    QTextCursor textCursor() const { return cursor_; }
    void setTextCursor(const QTextCursor& cursor);

    // Lines broken at the viewport's width, or each paragraph on one line.
    void setWordWrap(bool on);
    bool wordWrap() const { return wrap_; }

    void undo();
    void redo();
    void cut();
    void copy();
    void paste();  // plain text only; nothing when the clipboard holds none
    // Where the caret is drawn, in viewport coordinates.
    QRect cursorRect() const;
    // The caret's place nearest to a point of the viewport.
    int positionAt(const QPoint& viewportPoint) const;
    // Where the character at a document position is drawn, in viewport coordinates.
    QRect characterRect(int position) const;
    void ensureCursorVisible();
    void ensureVisible(int position);  // scrolls the character there into view
    // The layout of a paragraph, as drawn, and how many are laid out (for the tests).
    const ParagraphLayout& layoutOf(const QTextBlock& block) const;
    int paragraphsLaidOut() const;

    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

protected:
    // Every paste, middle click and drop comes through these two.
    virtual bool canInsertFromMimeData(const QMimeData* source) const;
    virtual void insertFromMimeData(const QMimeData* source);

    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void changeEvent(QEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void contentsChanged(int from, int removed, int added);
    ParagraphLayout& layoutFor(const QTextBlock& block) const;  // laid out now if not yet
    void announceChange(int from, int removed, int added);      // to a screen reader
    void relayoutAll();
    qreal blockTop(int blockNumber) const;  // from the document's top, margins out
    QTextBlock blockAtY(qreal y) const;     // y from the document's top
    void updateScrollBars();
    void scrollToShow(const QRect& rect);  // in viewport coordinates
    // The caret's or a drop's place as drawn: its paragraph's top and line.
    QRect rectAt(const QTextBlock& block, qsizetype shown) const;
    qreal lineTop(const QTextBlock& block, int line) const;  // in viewport coordinates
    void moveVertically(int lines, QTextCursor::MoveMode mode);
    void restartBlink();
    // After the caret or the selection moved: drawn again where it changed, and told to
    // a screen reader.
    void cursorMoved(bool selectionMayHaveChanged);
    void publishSelection();  // the selection as X's primary selection
    void insertAtCursor(const QMimeData* source);
    // One edit of a typing or deleting run (see the .cpp).
    enum class Run { None, Typing, Deleting };
    void editInRun(Run run, const std::function<void()>& edit);
    std::optional<qreal> wrapWidth() const;

    QTextDocument* document_;
    QTextCursor cursor_;
    bool wrap_ = false;
    bool caretShown_ = true;
    QBasicTimer blink_;
    qreal goalX_ = -1;  // the x up and down keys keep to, -1: the caret's own
    Run run_ = Run::None;
    int runEnd_ = -1;              // where the caret was after the run's last edit
    bool typedOrDeleted_ = false;  // by the key being handled
    // A press inside the selection, which may become a drag of it.
    std::optional<QPoint> dragFrom_;
    // Where a selecting drag is held beyond the view, which scrolls on towards it.
    QPoint selectingTo_;
    QBasicTimer autoScroll_;
    void selectTo(const QPoint& point);
    // A double click's place, while a third click there would take its line.
    QPoint doubleClickAt_;
    QBasicTimer tripleClick_;
    int dropAt_ = -1;  // where a drag over the view would drop, -1: none
    // What the last paint drew: the selection and the caret's place.
    std::pair<int, int> paintedSelection_{0, 0};
    QRect paintedCaret_;
    // What an input method is composing, drawn in the caret's paragraph before the
    // caret (at preeditAt_ of block preeditBlock_) but not in the document: the
    // layouts show it as text of theirs, so positions past it are moved by its length.
    QString preedit_;
    int preeditBlock_ = -1;
    qsizetype preeditAt_ = 0;
    int preeditCaret_ = 0;  // the caret's place inside it
    qsizetype shownPosition(const QTextBlock& block, qsizetype position) const;
    qsizetype documentPosition(const QTextBlock& block, qsizetype shown) const;
    void withdrawPreedit();
    // Each block's layout, laid out as it is shown (also by the const queries), with its place.
    mutable ParagraphStack paragraphs_;
    bool scrollBarsPending_ = false;
};

}  // namespace editor
