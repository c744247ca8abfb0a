#pragma once
// A plain-text view over a QTextDocument that lays out each paragraph in pieces
// (editor/paragraph_layout.h), so that typing into a paragraph of 16,000 characters
// costs what it costs in a short one. The document and its cursor are Qt's own: undo,
// QTextCursor editing and the position arithmetic stay as QPlainTextEdit has them.
//
// Being built beside the present edit view: it shows the text, the selection and the
// caret, takes typing and an input method's composing and commits, Backspace, Delete,
// Return, the arrows, Home and End, clicks, double-clicks and drags, cut, copy and
// paste with Qt's own context menu, and scrolls; the view's other duties come to it
// before it replaces that view.

#include "editor/paragraph_layout.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QTextCursor>

#include <functional>
#include <vector>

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

    void cut();
    void copy();
    void paste();  // plain text only; nothing when the clipboard holds none
    // Where the caret is drawn, in viewport coordinates.
    QRect cursorRect() const;
    // The layout of a paragraph, as drawn (for the tests).
    const ParagraphLayout& layoutOf(const QTextBlock& block) const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void changeEvent(QEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

public:
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

protected:
    void scrollContentsBy(int dx, int dy) override;

private:
    struct Paragraph;

    void contentsChanged(int from, int removed, int added);
    ParagraphLayout& layoutFor(const QTextBlock& block) const;
    void configure(ParagraphLayout& layout) const;
    void relayoutAll();
    qreal blockTop(int blockNumber) const;  // from the document's top, margins out
    qreal documentHeight() const;
    void updateScrollBars();
    void ensureCursorVisible();
    int positionAt(const QPoint& viewportPoint) const;
    void moveVertically(int lines, QTextCursor::MoveMode mode);
    void restartBlink();
    // One edit of a typing or deleting run (see the .cpp).
    enum class Run { None, Typing, Deleting };
    void editInRun(Run run, const std::function<void()>& edit);
    std::optional<qreal> wrapWidth() const;

    QTextDocument* document_;
    QTextCursor cursor_;
    bool wrap_ = false;
    bool caretShown_ = true;
    QBasicTimer blink_;
    qreal goalX_ = -1;  // the x up and down keep to, -1: the caret's own
    Run run_ = Run::None;
    int runEnd_ = -1;              // where the caret was after the run's last edit
    bool typedOrDeleted_ = false;  // by the key being handled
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
    // Each block's layout, by block number; heights cached with it.
    mutable std::vector<std::unique_ptr<Paragraph>> paragraphs_;
};

}  // namespace editor
