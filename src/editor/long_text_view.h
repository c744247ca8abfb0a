#pragma once
// A plain-text view over a QTextDocument that lays out each paragraph in pieces
// (editor/paragraph_layout.h), so that typing into a paragraph of 16,000 characters
// costs what it costs in a short one. The document and its cursor are Qt's own: undo,
// QTextCursor editing and the position arithmetic stay as QPlainTextEdit has them.
//
// It is split as Qt splits its own text widgets: the paragraphs' layouts and their
// places (editor/paragraph_stack.h), what the user does to the text
// (editor/input_control.h: keys, mouse, drag and drop, the menu, the input method),
// and this view, which draws the text, the selection, a blinking caret and a
// composition in place, scrolls, and says where things are drawn.

#include "editor/paragraph_stack.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QTextCursor>

#include <memory>
#include <utility>

class QMimeData;
class QTextDocument;
class QTextBlock;

namespace editor {

class InputControl;

class LongTextView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit LongTextView(QWidget* parent = nullptr);
    ~LongTextView() override;

    QTextDocument* document() const { return document_; }
    QString toPlainText() const;
    void setPlainText(const QString& text);

    QTextCursor textCursor() const;
    void setTextCursor(const QTextCursor& cursor);

    // Lines broken at the viewport's width, or each paragraph on one line.
    void setWordWrap(bool on);
    bool wordWrap() const { return wrap_; }

    void undo();
    void redo();
    void cut();
    void copy();
    void paste();  // plain text only; nothing when the clipboard holds none
    void selectAll();
    // Where the caret is drawn, in viewport coordinates.
    QRect cursorRect() const;
    // The caret's place nearest to a point of the viewport.
    int positionAt(const QPoint& viewportPoint) const;
    // Where the character at a document position is drawn, in viewport coordinates.
    QRect characterRect(int position) const;
    // The line as drawn that holds a document position: its first position and the
    // one after its last character (a wrapped line's hanging space included).
    std::pair<int, int> drawnLine(int position) const;
    // The position `lines` drawn lines below `position` (above, when negative) nearest
    // to the x `goalX` from the lines' start, or as many as there are; `goalX` < 0 is the
    // position's own x, which it is set to. `position` itself when there is no line there.
    int positionLinesAway(int position, int lines, qreal& goalX) const;
    // Where the caret would be drawn at a document position, in viewport coordinates.
    QRect caretRectAt(int position) const;
    // Scrolls a page down (direction 1) or up (-1) as Qt's plain-text widget does: to
    // the first line the page did not show whole, or to the first line of the page
    // before; false, and not scrolled, when the text's end is shown or its top.
    bool scrollPage(int direction);
    // Scrolls by whole lines, down when positive, as the wheel does.
    void scrollByLines(int lines);
    // Whether a point of the viewport is on the text, not beside or below it.
    bool isOnText(const QPoint& viewportPoint) const;
    void ensureCursorVisible();
    // Scrolls the caret's line to the middle of the view, as far as the text allows.
    void centerCursor();
    void ensureVisible(int position);  // scrolls the character there into view
    // The layout of a paragraph, as drawn, and how many are laid out (for the tests).
    const ParagraphLayout& layoutOf(const QTextBlock& block) const;
    int paragraphsLaidOut() const;

    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    Q_INVOKABLE QVariant inputMethodQuery(Qt::InputMethodQuery query, QVariant argument) const;

protected:
    // An input method's commit of a composition that was committed or cancelled already,
    // with nothing composed since: taken, and to be done nothing with.
    bool takeLateCommit(const QInputMethodEvent& event);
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
    void wheelEvent(QWheelEvent* event) override;

private:
    friend class InputControl;  // inserts through the two hooks above

    void contentsChanged(int from, int removed, int added);
    ParagraphLayout& layoutFor(const QTextBlock& block) const;  // laid out now if not yet
    void relayoutAll();
    QTextBlock blockAtY(qreal y) const;  // y from the document's top
    void updateScrollBars();
    void scrollToShow(const QRect& rect);  // in viewport coordinates
    // A place in a paragraph's layout as drawn: its line's top and height.
    QRect rectAt(const QTextBlock& block, qsizetype shown) const;
    qreal lineTop(const QTextBlock& block, int line) const;  // in viewport coordinates
    // In scroll coordinates (a line's there puts it at the top edge): the top and bottom of
    // the line at y, the scroll value that shows a line at the top, and the first line
    // whose top is at or below y.
    std::pair<qreal, qreal> lineAt(qreal y) const;
    int scrollValueFor(qreal lineTop) const;
    int firstLineFrom(qreal y) const;
    int valueLinesAway(int value, int lines) const;  // the scroll value that many lines on
    // The caret or the selection moved: drawn again where it changed.
    void cursorChanged();
    void restartBlink();
    // The composition the input control holds, shown in its paragraph, or none.
    void showPreedit(const QString& text);
    std::optional<qreal> wrapWidth() const;

    QTextDocument* document_;
    // Each block's layout, laid out as it is shown (also by the const queries), with its place.
    mutable ParagraphStack paragraphs_;
    std::unique_ptr<InputControl> input_;
    bool wrap_ = false;
    bool caretShown_ = true;
    QBasicTimer blink_;
    // What the last paint drew: the selection and the caret's place.
    std::pair<int, int> paintedSelection_{0, 0};
    QRect paintedCaret_;
    bool scrollBarsPending_ = false;
    int wheelRemainder_ = 0;  // of the wheel's turn, less than a line
};

}  // namespace editor
