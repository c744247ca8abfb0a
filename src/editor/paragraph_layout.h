#pragma once
// One paragraph laid out for the screen in pieces of bounded length, so that an edit
// costs what it costs in a short paragraph however long this one is.
//
// QTextLayout shapes its whole text again after any change: in a paragraph of
// 16,000 characters without a break (pasted text often is one) that is most of every
// keystroke. Here the text is cut into pieces of some 64 characters (kPieceLength) at
// line-break opportunities (or, where a run has none, between two characters), each
// shaped once into a QTextLayout of one unbroken line and kept. An edit shapes again
// only the piece it touches; lines are then flowed from the advances the pieces
// already know, without shaping; drawing draws only the lines asked for, each from
// the glyph runs of the parts of the pieces it holds.
//
// Every piece is laid out left to right on its own: the text the editor holds (the
// Shift_JIS code page's characters) is all of scripts written so, with no shaping
// across a line-break opportunity. A tab is a piece of its own, as wide as the
// distance to the next tab stop from where it falls in its line.

#include <QFont>
#include <QList>
#include <QString>
#include <QTextLayout>

#include <cmath>
#include <memory>
#include <optional>
#include <vector>

class QPainter;

namespace editor {

class ParagraphLayout {
public:
    // Pieces are cut near this length and merged below a quarter of it. Short, because an
    // edit shapes its whole piece again, and a composition lays out its piece again.
    static constexpr qsizetype kPieceLength = 64;

    // A line as it is drawn: the paragraph's characters [start, end), its width in
    // pixels without the spaces that hang past its end, and its height.
    struct Line {
        qsizetype start = 0;
        qsizetype end = 0;
        qreal width = 0;
        qreal advance = 0;  // the last line's width with its trailing spaces, where the caret can go
        qreal ascent = 0;
        qreal descent = 0;                                            // with the leading below it
        qreal height() const { return std::ceil(ascent + descent); }  // whole pixels, as Qt's lines
    };

    ParagraphLayout();
    ~ParagraphLayout();
    ParagraphLayout(const ParagraphLayout&) = delete;
    ParagraphLayout& operator=(const ParagraphLayout&) = delete;

    void setFont(const QFont& font);
    const QFont& font() const { return font_; }
    // The distance between tab stops, in pixels.
    void setTabStopDistance(qreal distance);
    // Lines no wider than this, broken at word boundaries (or anywhere in a word that
    // does not fit); nullopt: the whole paragraph on one line.
    void setWrapWidth(std::optional<qreal> width);

    void setText(const QString& text);
    const QString& text() const { return text_; }
    // An edit: `removed` characters at `from` replaced by `added`.
    void replace(qsizetype from, qsizetype removed, const QString& added);

    // The lines, flowed on demand after a change.
    int lineCount() const;
    const Line& line(int index) const;
    int lineForPosition(qsizetype position) const;
    qreal height() const;
    qreal naturalWidth() const;  // the widest line, the last with its trailing spaces
    // The x of the caret before `position`, from its line's start; the position
    // nearest to `x` on a line.
    qreal xForPosition(qsizetype position) const;
    qreal xForPosition(qsizetype position, int lineIndex) const;  // on that line, though it ends there
    qsizetype positionAt(int lineIndex, qreal x) const;

    // Draws the part of the paragraph inside `exposed` (in the paragraph's own
    // coordinates: x from the lines' start, y from the first line's top) with that
    // origin at `origin`, each range of `selections` (paragraph positions) in its format.
    void draw(QPainter* painter, const QPointF& origin, const QRectF& exposed,
              const QList<QTextLayout::FormatRange>& selections = {}) const;

    // How many pieces the paragraph is in, and how many were shaped since the last
    // setText (for the tests and the benchmark: an edit shapes one or two).
    qsizetype pieceCount() const { return qsizetype(pieces_.size()); }
    int piecesShaped() const { return shaped_; }

private:
    struct Piece;

    void cutIntoPieces(qsizetype from, const QString& text, std::vector<std::unique_ptr<Piece>>& out) const;
    std::unique_ptr<Piece> makePiece(qsizetype start, const QString& text) const;
    void renumberFrom(size_t index);
    size_t pieceAt(qsizetype position) const;  // the piece holding position (the last for the end)
    qreal advance(const Piece& piece, qsizetype from, qsizetype to, qreal lineX) const;
    void drawPart(QPainter* painter, const Piece& piece, qsizetype from, qsizetype to, const QRectF& part,
                  const Line& line, const QList<QTextLayout::FormatRange>& selections) const;
    void invalidateLines();  // flowed again, whole
    void flow() const;
    // Flows lines from `start` (a line's start) to the end into lines_; stops early when
    // `converged` says the line starting at the given position is one already there.
    template <typename Converged>
    void flowFrom(qsizetype start, Converged converged) const;

    QFont font_;
    qreal tabStop_ = 80;
    std::optional<qreal> wrapWidth_;
    QString text_;
    std::vector<std::unique_ptr<Piece>> pieces_;
    mutable std::vector<Line> lines_;
    mutable bool flowed_ = false;
    // The one edit since the lines were last flowed, in the text as it was then; lines
    // before it and lines that come out the same after it are kept.
    struct Edit {
        qsizetype from = 0, removed = 0, added = 0;
    };
    mutable std::optional<Edit> edit_;
    mutable int shaped_ = 0;
};

}  // namespace editor
