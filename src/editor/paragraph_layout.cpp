#include "editor/paragraph_layout.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <QTextLine>

#include <algorithm>
#include <cmath>
#include <utility>

namespace editor {

namespace {

constexpr qsizetype kMergeLength = ParagraphLayout::kPieceLength / 4;
// Characters on each side of a piece read to tell its line-break opportunities:
// whether a break may come before a character depends on a few around it.
constexpr qsizetype kBreakContext = 8;
// Wide enough that a piece is never broken into two lines.
constexpr qreal kUnbroken = 1e7;

bool isSpace(QChar c) { return c == QLatin1Char(' ') || c == QChar::Nbsp || c == QChar(0x3000); }

// For each position of text[from, to), whether a line may break before it, and
// whether the position is between two characters (not inside a surrogate pair).
void opportunities(const QString& text, qsizetype from, qsizetype to, std::vector<char>& lineBreak,
                   std::vector<char>& boundary) {
    const qsizetype contextStart = qMax<qsizetype>(0, from - kBreakContext);
    const qsizetype contextEnd = qMin(text.size(), to + kBreakContext);
    const QString context = text.mid(contextStart, contextEnd - contextStart);
    lineBreak.assign(size_t(to - from + 1), 0);
    boundary.assign(size_t(to - from + 1), 0);
    QTextBoundaryFinder lines(QTextBoundaryFinder::Line, context);
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, context);
    for (qsizetype p = from; p <= to; ++p) {
        const qsizetype at = p - contextStart;
        lines.setPosition(at);
        graphemes.setPosition(at);
        // The edges of the context are no edges of the text: only its own are.
        const bool textEdge = p == 0 || p == text.size();
        lineBreak[size_t(p - from)] = !textEdge && lines.isAtBoundary() &&
                                      lines.boundaryReasons().testFlag(QTextBoundaryFinder::BreakOpportunity);
        boundary[size_t(p - from)] = textEdge || graphemes.isAtBoundary();
    }
}

}  // namespace

struct ParagraphLayout::Piece {
    qsizetype start = 0;  // in the paragraph
    QString text;
    bool tab = false;
    std::unique_ptr<QTextLayout> layout;  // none for a tab
    int shift = 0;                        // where the text starts in the layout (after a direction mark)
    std::vector<qreal> x;                 // the caret's x before each position, and at the end
    std::vector<char> lineBreak;          // whether a line may break before each position
    std::vector<char> boundary;           // whether each position is between two characters
    qreal ascent = 0, descent = 0, leading = 0;
    // For a line that takes the piece whole: its last break opportunity (-1: none),
    // the x after its last character that is no space before that opportunity and in
    // all (-1: none).
    qsizetype lastBreak = -1;
    qreal inkedBeforeLastBreak = -1, inked = -1;
    qsizetype end() const { return start + text.size(); }

    void summarize() {
        lastBreak = -1;
        for (qsizetype i = text.size() - 1; i >= 0 && lastBreak < 0; --i)
            if (lineBreak[size_t(i)]) lastBreak = i;
        inkedBeforeLastBreak = inked = -1;
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (tab || isSpace(text.at(i))) continue;
            inked = x[size_t(i + 1)];
            if (i < lastBreak) inkedBeforeLastBreak = inked;
        }
    }
};

ParagraphLayout::ParagraphLayout() { setText(QString()); }

void ParagraphLayout::invalidateLines() {
    flowed_ = false;
    edit_.reset();
}
ParagraphLayout::~ParagraphLayout() = default;

void ParagraphLayout::setFont(const QFont& font) {
    font_ = font;
    setText(text_);
}

void ParagraphLayout::setTabStopDistance(qreal distance) {
    tabStop_ = qMax<qreal>(distance, 1);
    invalidateLines();
}

void ParagraphLayout::setWrapWidth(std::optional<qreal> width) {
    wrapWidth_ = width;
    invalidateLines();
}

std::unique_ptr<ParagraphLayout::Piece> ParagraphLayout::makePiece(qsizetype start, const QString& text) const {
    auto piece = std::make_unique<Piece>();
    piece->start = start;
    piece->text = text;
    const QFontMetricsF metrics(font_);
    piece->ascent = metrics.ascent();
    piece->descent = metrics.descent();
    piece->leading = qMax<qreal>(metrics.leading(), 0);
    if (text == QLatin1String("\t")) {
        piece->tab = true;
        piece->x = {0, 0};
        return piece;
    }
    // Right-to-left letters (pasted Hebrew or Arabic, which the code page cannot hold)
    // are shown in the order of the text, left to right: laid out in their own direction
    // a piece's caret places would no longer run left to right. An override mark in front
    // of the piece's layout says so.
    const bool rightToLeft = std::any_of(text.begin(), text.end(), [](QChar c) {
        const QChar::Direction d = c.direction();
        return d == QChar::DirR || d == QChar::DirAL || d == QChar::DirRLE || d == QChar::DirRLO || d == QChar::DirRLI;
    });
    piece->shift = rightToLeft ? 1 : 0;
    piece->layout = std::make_unique<QTextLayout>(rightToLeft ? QChar(0x202D) + text : text, font_);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTextDirection(Qt::LeftToRight);
    piece->layout->setTextOption(option);
    piece->layout->setCacheEnabled(true);
    piece->layout->beginLayout();
    QTextLine line = piece->layout->createLine();
    line.setLeadingIncluded(true);
    line.setLineWidth(kUnbroken);
    piece->layout->endLayout();
    piece->x.resize(size_t(text.size() + 1));
    const qreal origin = line.cursorToX(piece->shift);
    for (qsizetype i = 0; i <= text.size(); ++i) piece->x[size_t(i)] = line.cursorToX(int(i) + piece->shift) - origin;
    // Fallback fonts (Japanese in a Latin font) make a line taller than the font says.
    piece->ascent = line.ascent();
    piece->descent = line.descent();
    piece->leading = line.leading();
    ++shaped_;
    return piece;
}

void ParagraphLayout::cutIntoPieces(qsizetype from, const QString& text,
                                    std::vector<std::unique_ptr<Piece>>& out) const {
    // `text` stands at `from` in text_, which already holds it.
    std::vector<char> lineBreak, boundary;
    opportunities(text_, from, from + text.size(), lineBreak, boundary);
    qsizetype at = 0;
    while (at < text.size()) {
        qsizetype end = at + 1;
        if (text.at(at) != QLatin1Char('\t')) {
            end = qMin(text.size(), at + kPieceLength);
            const qsizetype tab = text.indexOf(QLatin1Char('\t'), at);
            if (tab >= 0 && tab < end)
                end = tab;
            else if (end < text.size()) {
                // Back to the last line-break opportunity in the piece's second half, else
                // to the last boundary between two characters.
                qsizetype cut = end;
                while (cut > at + (end - at) / 2 && !lineBreak[size_t(cut)]) --cut;
                if (!lineBreak[size_t(cut)]) {
                    cut = end;
                    while (cut > at + 1 && !boundary[size_t(cut)]) --cut;
                }
                end = cut;
            }
        }
        auto piece = makePiece(from + at, text.mid(at, end - at));
        for (qsizetype i = 0; i <= piece->text.size(); ++i) {
            piece->lineBreak.push_back(lineBreak[size_t(at + i)]);
            piece->boundary.push_back(boundary[size_t(at + i)]);
        }
        piece->summarize();
        out.push_back(std::move(piece));
        at = end;
    }
}

void ParagraphLayout::setText(const QString& text) {
    text_ = text;
    pieces_.clear();
    shaped_ = 0;
    cutIntoPieces(0, text_, pieces_);
    invalidateLines();
}

size_t ParagraphLayout::pieceAt(qsizetype position) const {
    // The last piece starting at or before the position.
    auto it = std::upper_bound(pieces_.begin(), pieces_.end(), position,
                               [](qsizetype p, const std::unique_ptr<Piece>& piece) { return p < piece->start; });
    return it == pieces_.begin() ? 0 : size_t(it - pieces_.begin() - 1);
}

void ParagraphLayout::renumberFrom(size_t index) {
    qsizetype start = index == 0 ? 0 : pieces_[index - 1]->end();
    for (size_t i = index; i < pieces_.size(); ++i) {
        pieces_[i]->start = start;
        start += pieces_[i]->text.size();
    }
}

void ParagraphLayout::replace(qsizetype from, qsizetype removed, const QString& added) {
    from = qBound<qsizetype>(0, from, text_.size());
    removed = qBound<qsizetype>(0, removed, text_.size() - from);
    text_.replace(from, removed, added);
    if (pieces_.empty()) {
        setText(text_);
        return;
    }
    // The pieces the edit touches, cut again. One that would come out short is taken in
    // with a neighbour, so that pieces do not dwindle edit by edit.
    size_t first = pieceAt(from);
    size_t last = pieceAt(qMax<qsizetype>(from, from + removed - 1));
    if (pieces_[last]->end() - pieces_[first]->start - removed + added.size() < kMergeLength) {
        if (first > 0)
            --first;
        else if (last + 1 < pieces_.size())
            ++last;
    }
    const qsizetype start = pieces_[first]->start;
    const qsizetype end = pieces_[last]->end() - removed + added.size();
    std::vector<std::unique_ptr<Piece>> fresh;
    cutIntoPieces(start, text_.mid(start, end - start), fresh);
    const size_t count = fresh.size();
    pieces_.erase(pieces_.begin() + qsizetype(first), pieces_.begin() + qsizetype(last) + 1);
    pieces_.insert(pieces_.begin() + qsizetype(first), std::make_move_iterator(fresh.begin()),
                   std::make_move_iterator(fresh.end()));
    renumberFrom(first);
    // Two edits before the lines were flowed: flowed whole.
    edit_ = flowed_ ? std::optional<Edit>(Edit{from, removed, added.size()}) : std::nullopt;
    // Where a line may break near the edit's edges depends on the characters beside
    // them: the neighbours are told again, without shaping.
    for (const size_t i : {first - 1, first + count})
        if (i < pieces_.size()) {
            Piece& piece = *pieces_[i];
            opportunities(text_, piece.start, piece.end(), piece.lineBreak, piece.boundary);
            piece.summarize();
        }
    flowed_ = false;
}

qreal ParagraphLayout::advance(const Piece& piece, qsizetype from, qsizetype to, qreal lineX) const {
    if (!piece.tab) return piece.x[size_t(to)] - piece.x[size_t(from)];
    if (from == to) return 0;
    // To the next tab stop, a tab never narrower than a space.
    const qreal next = (std::floor(lineX / tabStop_) + 1) * tabStop_;
    return next - lineX;
}

void ParagraphLayout::flow() const {
    if (flowed_) return;
    flowed_ = true;
    std::vector<Line> old;
    old.swap(lines_);
    const std::optional<Edit> edit = std::exchange(edit_, std::nullopt);
    if (!edit || old.empty()) {
        flowFrom(0, [](qsizetype) { return false; });
        return;
    }
    // From the line before the edit's: a word the edit shortened may fit there now.
    auto holding =
        std::upper_bound(old.begin(), old.end(), edit->from, [](qsizetype p, const Line& l) { return p < l.start; });
    const size_t kept = size_t(qMax<qsizetype>(0, qsizetype(holding - old.begin()) - 2));
    lines_.assign(old.begin(), old.begin() + qsizetype(kept));
    // Past the edit, a line that starts where one started before (moved by the edit)
    // goes on as before.
    const qsizetype delta = edit->added - edit->removed;
    size_t next = kept;
    flowFrom(old[kept].start, [&](qsizetype start) {
        if (start <= edit->from + edit->added) return false;
        while (next < old.size() && old[next].start + delta < start) ++next;
        if (next >= old.size() || old[next].start + delta != start || old[next].start < edit->from + edit->removed)
            return false;
        for (size_t m = next; m < old.size(); ++m) {
            Line l = old[m];
            l.start += delta;
            l.end += delta;
            lines_.push_back(l);
        }
        return true;
    });
}

template <typename Converged>
void ParagraphLayout::flowFrom(qsizetype start, Converged converged) const {
    const QFontMetricsF metrics(font_);
    const auto newLine = [&](qsizetype start) {
        Line l;
        l.start = l.end = start;
        l.ascent = metrics.ascent();
        l.descent = metrics.descent() + qMax<qreal>(metrics.leading(), 0);
        return l;
    };
    Line line = newLine(start);
    qreal x = 0, inked = 0;    // the line's width, and without its trailing spaces
    qsizetype lastBreak = -1;  // the last place the line may break, past its start
    qreal inkedAtBreak = 0;
    size_t i = pieceAt(start);
    qsizetype offset = pieces_.empty() ? 0 : start - pieces_[i]->start;  // in pieces_[i]
    while (i < pieces_.size()) {
        const Piece& piece = *pieces_[i];
        if (offset >= piece.text.size()) {
            ++i;
            offset = 0;
            continue;
        }
        const qsizetype position = piece.start + offset;
        if (offset == 0 && !piece.tab && (!wrapWidth_ || x + piece.x.back() <= *wrapWidth_)) {
            // The whole piece fits on the line: taken at once, from what it knows.
            if (piece.lastBreak >= 0 && piece.start + piece.lastBreak > line.start) {
                lastBreak = piece.start + piece.lastBreak;
                if (piece.inkedBeforeLastBreak >= 0)
                    inkedAtBreak = x + piece.inkedBeforeLastBreak;
                else
                    inkedAtBreak = inked;
            }
            if (piece.inked >= 0) inked = x + piece.inked;
            line.ascent = qMax(line.ascent, piece.ascent);
            line.descent = qMax(line.descent, piece.descent + piece.leading);
            x += piece.x.back();
            ++i;
            continue;
        }
        if (!piece.tab && wrapWidth_) {
            // The characters that fit, taken at once: the last whose end stays inside.
            const qreal room = *wrapWidth_ - x + piece.x[size_t(offset)];
            qsizetype fit =
                qsizetype(std::upper_bound(piece.x.begin() + offset, piece.x.end(), room) - piece.x.begin()) - 1;
            while (fit > offset && !piece.boundary[size_t(fit)]) --fit;
            if (fit > offset + 1) {
                const auto xAt = [&](qsizetype o) { return x + piece.x[size_t(o)] - piece.x[size_t(offset)]; };
                const auto lastInked = [&](qsizetype before) {  // the end of the last non-space before
                    qsizetype q = before - 1;
                    while (q >= offset && isSpace(piece.text.at(q))) --q;
                    return q;
                };
                for (qsizetype b = fit - 1; b >= offset; --b)
                    if (piece.lineBreak[size_t(b)] && piece.start + b > line.start) {
                        lastBreak = piece.start + b;
                        const qsizetype q = lastInked(b);
                        inkedAtBreak = q >= offset ? xAt(q + 1) : inked;
                        break;
                    }
                const qsizetype q = lastInked(fit);
                if (q >= offset) inked = xAt(q + 1);
                line.ascent = qMax(line.ascent, piece.ascent);
                line.descent = qMax(line.descent, piece.descent + piece.leading);
                x = xAt(fit);
                offset = fit;
                continue;
            }
        }
        if (position > line.start && piece.lineBreak[size_t(offset)]) {
            lastBreak = position;
            inkedAtBreak = inked;
        }
        qsizetype next = offset + 1;
        while (next < piece.text.size() && !piece.boundary[size_t(next)]) ++next;
        const qreal w = advance(piece, offset, next, x);
        const bool space = isSpace(piece.text.at(offset)) || piece.tab;
        if (wrapWidth_ && !space && position > line.start && x + w > *wrapWidth_) {
            // Break at the last opportunity, else just here (a word wider than the line).
            const qsizetype at = lastBreak > line.start ? lastBreak : position;
            line.end = at;
            line.width = lastBreak > line.start ? inkedAtBreak : inked;
            lines_.push_back(line);
            if (converged(at)) return;
            line = newLine(at);
            x = inked = 0;
            lastBreak = -1;
            i = pieceAt(at);
            offset = at - pieces_[i]->start;
            continue;
        }
        line.ascent = qMax(line.ascent, piece.ascent);
        line.descent = qMax(line.descent, piece.descent + piece.leading);
        x += w;
        if (!space) inked = x;
        offset = next;
    }
    line.end = text_.size();
    line.width = inked;
    line.advance = x;
    lines_.push_back(line);
}

int ParagraphLayout::lineCount() const {
    flow();
    return int(lines_.size());
}

const ParagraphLayout::Line& ParagraphLayout::line(int index) const {
    flow();
    return lines_[size_t(qBound(0, index, int(lines_.size()) - 1))];
}

int ParagraphLayout::lineForPosition(qsizetype position) const {
    flow();
    // The last line starting at or before the position: a caret at a wrap is at the
    // start of the next line.
    auto it = std::upper_bound(lines_.begin(), lines_.end(), position,
                               [](qsizetype p, const Line& l) { return p < l.start; });
    return it == lines_.begin() ? 0 : int(it - lines_.begin() - 1);
}

qreal ParagraphLayout::height() const {
    flow();
    qreal h = 0;
    for (const Line& l : lines_) h += l.height();
    return h;
}

qreal ParagraphLayout::naturalWidth() const {
    flow();
    qreal w = 0;
    for (const Line& l : lines_) w = qMax(w, qMax(l.width, l.advance));
    return w;
}

qreal ParagraphLayout::xForPosition(qsizetype position) const {
    return xForPosition(position, lineForPosition(position));
}

qreal ParagraphLayout::xForPosition(qsizetype position, int lineIndex) const {
    const Line& l = line(lineIndex);
    position = qBound(l.start, position, l.end);
    qreal x = 0;
    for (size_t i = pieceAt(l.start); i < pieces_.size() && pieces_[i]->start < position; ++i) {
        const Piece& piece = *pieces_[i];
        const qsizetype from = qMax(l.start, piece.start) - piece.start;
        const qsizetype to = qMin(position, piece.end()) - piece.start;
        x += advance(piece, from, to, x);
    }
    return x;
}

qsizetype ParagraphLayout::positionAt(int lineIndex, qreal x) const {
    const Line& l = line(lineIndex);
    qreal partX = 0;
    for (size_t i = pieceAt(l.start); i < pieces_.size() && pieces_[i]->start < l.end; ++i) {
        const Piece& piece = *pieces_[i];
        const qsizetype from = qMax(l.start, piece.start) - piece.start;
        const qsizetype to = qMin(l.end, piece.end()) - piece.start;
        const qreal width = advance(piece, from, to, partX);
        if (x < partX + width) {
            // The nearest boundary between two characters in this part.
            qsizetype best = from;
            qreal bestDistance = qAbs(x - partX);
            for (qsizetype p = from + 1; p <= to; ++p) {
                if (!piece.boundary[size_t(p)]) continue;
                const qreal distance = qAbs(x - (partX + advance(piece, from, p, partX)));
                if (distance < bestDistance) {
                    best = p;
                    bestDistance = distance;
                }
            }
            return piece.start + best;
        }
        partX += width;
    }
    // Past the end of a wrapped line: before the space it hangs, so that the caret stays
    // on this line; past the last line's end, the paragraph's end.
    const bool wrapped = lineIndex < lineCount() - 1;
    if (wrapped && l.end > l.start && isSpace(text_.at(l.end - 1))) return l.end - 1;
    return l.end;
}

void ParagraphLayout::drawPart(QPainter* painter, const Piece& piece, qsizetype from, qsizetype to, const QRectF& part,
                               const Line& line, const QList<QTextLayout::FormatRange>& selections) const {
    // Only the part's own glyphs: drawing the whole piece, clipped, drew several times
    // as many as a wrapped line shows.
    const QPointF at(part.x() - piece.x[size_t(from)], part.y() + line.ascent - piece.ascent);
    painter->setClipRect(part);
    // An input method's formats (underlines of every style, colours of their own) are
    // drawn as Qt draws them, by the piece's layout, clipped to the part.
    const bool decorations = std::any_of(selections.begin(), selections.end(), [&](const QTextLayout::FormatRange& r) {
        if (r.start + r.length <= piece.start + from || r.start >= piece.start + to) return false;
        const QMap<int, QVariant> properties = r.format.properties();
        return std::any_of(properties.keyBegin(), properties.keyEnd(), [](int p) {
            return p != QTextFormat::BackgroundBrush && p != QTextFormat::ForegroundBrush;
        });
    });
    // Where the format changes inside the part: the cuts, and the format of each stretch,
    // every range over it merged in order, as Qt merges a paragraph's formats.
    std::vector<qsizetype> cuts{from, to};
    for (const QTextLayout::FormatRange& r : selections)
        for (const qsizetype edge : {qsizetype(r.start) - piece.start, qsizetype(r.start + r.length) - piece.start})
            if (edge > from && edge < to) cuts.push_back(edge);
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    const auto formatOver = [&](qsizetype a, qsizetype b) {
        QTextCharFormat format;
        for (const QTextLayout::FormatRange& r : selections)
            if (r.start <= piece.start + a && r.start + r.length >= piece.start + b) format.merge(r.format);
        return format;
    };
    if (decorations) {
        // Laid out again with the formats as its own, so that each one's underline starts
        // where Qt starts it: pieces are short, and this is only the composition's.
        QList<QTextLayout::FormatRange> merged;
        for (size_t c = 0; c + 1 < cuts.size(); ++c)
            merged.append({int(cuts[c]) + piece.shift, int(cuts[c + 1] - cuts[c]), formatOver(cuts[c], cuts[c + 1])});
        QTextLayout formatted(piece.layout->text(), font_);
        formatted.setTextOption(piece.layout->textOption());
        formatted.setFormats(merged);
        formatted.beginLayout();
        QTextLine only = formatted.createLine();
        only.setLeadingIncluded(true);
        only.setLineWidth(kUnbroken);
        formatted.endLayout();
        formatted.draw(painter, at, {}, part);
        return;
    }
    const QPen pen = painter->pen();
    for (size_t c = 0; c + 1 < cuts.size(); ++c) {
        const qsizetype a = cuts[c], b = cuts[c + 1];
        const QTextCharFormat format = formatOver(a, b);
        const QRectF stretch(at.x() + piece.x[size_t(a)], part.y(), piece.x[size_t(b)] - piece.x[size_t(a)],
                             part.height());
        if (format.hasProperty(QTextFormat::BackgroundBrush)) painter->fillRect(stretch, format.background());
        painter->setPen(format.hasProperty(QTextFormat::ForegroundBrush) ? QPen(format.foreground(), 0) : pen);
        for (const QGlyphRun& run : piece.layout->glyphRuns(int(a) + piece.shift, int(b - a)))
            painter->drawGlyphRun(at, run);
    }
    painter->setPen(pen);
}

void ParagraphLayout::draw(QPainter* painter, const QPointF& origin, const QRectF& exposed,
                           const QList<QTextLayout::FormatRange>& selections) const {
    flow();
    painter->save();
    qreal y = 0;
    for (size_t n = 0; n < lines_.size() && y < exposed.bottom(); y += lines_[n].height(), ++n) {
        const Line& l = lines_[n];
        if (y + l.height() <= exposed.top()) continue;
        // The spaces a wrapped line hangs past its end show no selection, as in Qt.
        const qreal shown = n + 1 < lines_.size() ? l.width : qreal(kUnbroken);
        const qreal right = qMin(shown, exposed.right());
        qreal partX = 0;
        for (size_t i = pieceAt(l.start); i < pieces_.size() && pieces_[i]->start < l.end && partX < right; ++i) {
            const Piece& piece = *pieces_[i];
            const qsizetype from = qMax(l.start, piece.start) - piece.start;
            const qsizetype to = qMin(l.end, piece.end()) - piece.start;
            const qreal width = advance(piece, from, to, partX);
            const QRectF part(origin.x() + partX, origin.y() + y, qMin(width, shown - partX), l.height());
            if (partX + width > exposed.left()) {
                if (piece.tab) {
                    for (const QTextLayout::FormatRange& r : selections)
                        if (r.start <= piece.start && r.start + r.length > piece.start &&
                            r.format.hasProperty(QTextFormat::BackgroundBrush)) {
                            painter->setClipping(false);
                            painter->fillRect(part, r.format.background());
                        }
                } else if (to > from) {
                    drawPart(painter, piece, from, to, part, l, selections);
                }
            }
            partX += width;
        }
    }
    painter->restore();
}

}  // namespace editor
