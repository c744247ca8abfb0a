/*
 * Stacks the paragraphs of a QTextDocument one below another, one entry per text block in block
 * order. An entry has only an estimated height until layout() is asked for it, so opening a long
 * document shapes almost nothing. Tops are running sums of the heights, added up on demand;
 * whatever alters a height has to drop the entry's cached values and then call
 * heightsChangedFrom(). documentChanged() brings the entries in line with an edited document and
 * returns the vertical band to draw again. Text being composed is put into a layout without being
 * in the document, so positions are translated between the two.
 */
#include "editor/paragraph_stack.h"

#include <QFontMetricsF>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextOption>

#include <algorithm>
#include <cmath>
#include <limits>

namespace editor {

// A null layout means the paragraph has not been asked for yet, and its height then comes from
// estimatedWidth.
struct ParagraphStack::Paragraph {
    std::unique_ptr<ParagraphLayout> layout;
    qreal estimatedWidth = 0;  // until laid out: its characters' usual advances, one line long
    // Kept until the layout changes: summed and compared for every key and paint.
    mutable std::optional<qreal> height, width;
    void changed() {
        height.reset();
        width.reset();
    }
};

// Defined here, where Paragraph is a complete type, because destroying the owned entries needs its
// definition.
ParagraphStack::ParagraphStack() = default;
ParagraphStack::~ParagraphStack() = default;

void ParagraphStack::reset(const QTextDocument& document, const QFont& font, std::optional<qreal> wrapWidth) {
    font_ = font;
    // The document's tab stops, as Qt's text widgets draw them (80 pixels unless set).
    const qreal tabStop = document.defaultTextOption().tabStopDistance();
    tabStop_ = tabStop > 0 ? tabStop : 80;
    wrapWidth_ = wrapWidth;
    // An empty paragraph is laid out just to measure it: its height is the line height that
    // estimates multiply.
    ParagraphLayout empty;
    empty.setFont(font);
    empty.setText(QString());
    const QFontMetricsF f(font);
    // U+3042 is a full-width hiragana letter, and its advance stands for every character from
    // U+0100 up. This has to be set before the loop below, since make() estimates with it.
    metrics_ = Metrics{empty.height(), f.averageCharWidth(), f.horizontalAdvance(QChar(0x3042))};
    paragraphs_.clear();
    preedit_.clear();
    preeditBlock_ = -1;
    for (QTextBlock b = document.begin(); b.isValid(); b = b.next()) paragraphs_.push_back(make(b));
    heightsChangedFrom(0);
}

void ParagraphStack::setWrapWidth(std::optional<qreal> wrapWidth) {
    wrapWidth_ = wrapWidth;
    // Estimated heights depend on the wrap width too, so the cached values go even where there is
    // no layout.
    for (const auto& p : paragraphs_) {
        if (p->layout) p->layout->setWrapWidth(wrapWidth);
        p->changed();
    }
    heightsChangedFrom(0);
}

std::unique_ptr<ParagraphStack::Paragraph> ParagraphStack::make(const QTextBlock& block) const {
    auto p = std::make_unique<Paragraph>();
    estimate(*p, block);
    return p;
}

void ParagraphStack::estimate(Paragraph& p, const QTextBlock& block) const {
    qreal width = 0;
    for (const QChar c : block.text()) width += c.unicode() < 0x100 ? metrics_.narrow : metrics_.wide;
    p.estimatedWidth = width;
    p.changed();
}

// Makes the layout on first use and returns the same one afterwards. This can change the
// paragraph's height, and so the tops of those below it.
ParagraphLayout& ParagraphStack::layout(const QTextBlock& block) {
    Paragraph& p = *paragraphs_[size_t(qBound(0, block.blockNumber(), count() - 1))];
    if (!p.layout) {
        p.layout = std::make_unique<ParagraphLayout>();
        p.layout->setFont(font_);
        p.layout->setTabStopDistance(tabStop_);
        p.layout->setWrapWidth(wrapWidth_);
        p.layout->setText(block.text());
        // Read before changed() drops the cache, so this is the estimate the tops were summed
        // with. If nothing was cached, it measures the new layout and the comparison finds no
        // difference, which is right: no top below can have been summed without caching this
        // height.
        const qreal estimated = height(block.blockNumber());
        p.changed();
        if (estimated != height(block.blockNumber())) heightsChangedFrom(block.blockNumber());
        // Called last, when the text is laid out and outdated tops are already marked.
        if (laidOut_) laidOut_();
    }
    return *p.layout;
}

ParagraphLayout* ParagraphStack::laidOut(int blockNumber) const {
    return paragraphs_[size_t(blockNumber)]->layout.get();
}

int ParagraphStack::laidOutCount() const {
    return int(std::count_if(paragraphs_.begin(), paragraphs_.end(), [](const auto& p) { return bool(p->layout); }));
}

// The caller has already edited the layout, if there is one; only an estimate is made again from
// the block's text.
void ParagraphStack::changed(const QTextBlock& block) {
    Paragraph& p = *paragraphs_[size_t(block.blockNumber())];
    if (p.layout)
        p.changed();
    else
        estimate(p, block);
    heightsChangedFrom(block.blockNumber());
}

// `first` is a block of the document as it is now, while `removed` counts entries from before the
// change. The new entries start without layouts.
void ParagraphStack::replaceBlocks(const QTextBlock& first, int removed, int added) {
    const auto at = paragraphs_.begin() + first.blockNumber();
    paragraphs_.erase(at, at + removed);
    std::vector<std::unique_ptr<Paragraph>> fresh;
    QTextBlock b = first;
    for (int i = 0; i < added && b.isValid(); ++i, b = b.next()) fresh.push_back(make(b));
    // The position is worked out again because erasing invalidated `at`.
    paragraphs_.insert(paragraphs_.begin() + first.blockNumber(), std::make_move_iterator(fresh.begin()),
                       std::make_move_iterator(fresh.end()));
    heightsChangedFrom(first.blockNumber());
}

ParagraphStack::Change ParagraphStack::documentChanged(const QTextDocument& document, int from, int removed,
                                                       int added) {
    constexpr qreal kBelow = std::numeric_limits<qreal>::infinity();
    if (hasPreedit()) {
        // Changed under a composition (an input method changes the text only once it is
        // withdrawn): laid out again without it.
        reset(document, font_, wrapWidth_);
        return {0, kBelow};
    }
    const QTextBlock first = document.findBlock(from);
    const QTextBlock last = document.findBlock(from + added);
    if (document.blockCount() == count() && first == last) return changedWithin(first, from, removed, added);
    // Paragraphs split or joined: those laid out again.
    const int newCount = last.blockNumber() - first.blockNumber() + 1;
    // count() is still the number from before the change. Splitting one paragraph of 9 gives 10
    // blocks and newCount 2, so 2 - (10 - 9) = 1 entry is replaced; joining two of 10 gives 1 - (9
    // - 10) = 2.
    const int oldCount = newCount - (document.blockCount() - count());
    replaceBlocks(first, qMax(oldCount, 0), newCount);
    return {top(first.blockNumber()), kBelow};
}

ParagraphStack::Change ParagraphStack::changedWithin(const QTextBlock& block, int from, int removed, int added) {
    constexpr qreal kBelow = std::numeric_limits<qreal>::infinity();
    const int number = block.blockNumber();
    ParagraphLayout* const laidOut = paragraphs_[size_t(number)]->layout.get();
    if (!laidOut) {
        // Never shown: told again how long it is.
        changed(block);
        return {top(number), kBelow};
    }
    // Within one paragraph, as typing is: only its pieces that changed shaped again.
    ParagraphLayout& layout = *laidOut;
    const int at = from - block.position();
    const qreal heightBefore = height(number);
    const int lineBefore = layout.lineForPosition(at);
    // Collected before replace(), after which the layout only knows its new lines.
    std::vector<qsizetype> startsAfter;  // of the lines after the edit's, ascending
    for (int i = lineBefore + 1; i < layout.lineCount(); ++i) startsAfter.push_back(layout.line(i).start);
    // The line before the edit's, the only one before it that can change.
    std::optional<std::pair<qsizetype, qsizetype>> above;
    if (lineBefore > 0) above = {layout.line(lineBefore - 1).start, layout.line(lineBefore - 1).end};
    // The document already holds the edit, so the added characters are read from the block.
    layout.replace(at, removed, block.text().mid(at, added));
    changed(block);
    // From the edit's line, or the one before if a word went back to it, to the last
    // line before one that starts where a line started before; with the paragraph's
    // height changed, everything below it too.
    int firstLine = qMin(lineBefore, layout.lineForPosition(at));
    // A shortened word may now fit on the line above, which moves that line's end.
    if (above &&
        (layout.line(lineBefore - 1).start != above->first || layout.line(lineBefore - 1).end != above->second))
        firstLine = qMin(firstLine, lineBefore - 1);
    int lastLine = layout.lineCount() - 1;
    // A new start is turned back into an old position. After 3 typed characters, a line starting
    // at 43 is looked up as 43 - 3 + 0 = 40; if a line started there before, the text from there
    // on breaks as it did. With no match, the band runs to the last line.
    for (int i = layout.lineForPosition(at + added) + 1; i < layout.lineCount(); ++i)
        if (std::binary_search(startsAfter.begin(), startsAfter.end(), layout.line(i).start - added + removed)) {
            lastLine = i - 1;
            break;
        }
    const qreal changedTop = lineTop(block, firstLine);
    if (height(number) != heightBefore) return {changedTop, kBelow};
    return {changedTop, lineTop(block, lastLine) + layout.line(lastLine).height()};
}

// Takes out the previous composition first, so `at` counts in the block's own text. An empty
// `text` only withdraws it.
void ParagraphStack::setPreedit(const QTextBlock& block, qsizetype at, const QString& text) {
    if (hasPreedit()) {
        Paragraph& p = *paragraphs_[size_t(preeditBlock_)];
        if (p.layout) p.layout->replace(preeditAt_, preedit_.size(), QString());
        p.changed();
        heightsChangedFrom(preeditBlock_);
        preedit_.clear();
        preeditBlock_ = -1;
    }
    if (text.isEmpty() || !block.isValid()) return;
    layout(block).replace(at, 0, text);
    changed(block);
    preedit_ = text;
    preeditBlock_ = block.blockNumber();
    preeditAt_ = at;
}

// The composition's own position maps to its end: with 3 characters composed at 5, 4 stays 4 and 5
// becomes 8.
qsizetype ParagraphStack::shownPosition(const QTextBlock& block, qsizetype position) const {
    if (block.blockNumber() != preeditBlock_ || position < preeditAt_) return position;
    return position + preedit_.size();
}

// Positions inside the composition collapse to where it was inserted: with 3 characters at 5, 6 to
// 8 all give 5, and 9 gives 6.
qsizetype ParagraphStack::documentPosition(const QTextBlock& block, qsizetype shown) const {
    if (block.blockNumber() != preeditBlock_ || shown <= preeditAt_) return shown;
    return qMax(preeditAt_, shown - preedit_.size());
}

// Lays the paragraph out if it was not yet, since line heights are needed.
qreal ParagraphStack::lineTop(const QTextBlock& block, int line) {
    const ParagraphLayout& l = layout(block);
    qreal y = top(block.blockNumber());
    for (int i = 0; i < line; ++i) y += l.line(i).height();
    return y;
}

qreal ParagraphStack::height(int blockNumber) const {
    const Paragraph& p = *paragraphs_[size_t(blockNumber)];
    if (!p.height) {
        if (p.layout)
            p.height = p.layout->height();
        else
            p.height = metrics_.line * (wrapWidth_ ? qMax<qreal>(1, std::ceil(p.estimatedWidth / *wrapWidth_)) : 1);
    }
    return *p.height;
}

// Grows as paragraphs are laid out, because the others count as 0.
qreal ParagraphStack::widest() const {
    qreal widest = 0;
    for (const auto& p : paragraphs_) {
        if (!p->width) p->width = p->layout ? p->layout->naturalWidth() : 0;  // not shown yet: nothing to scroll to
        widest = qMax(widest, *p->width);
    }
    return widest;
}

// A paragraph's own top depends only on those above it, so it stays known: a change in block 4
// keeps tops 0 to 4.
void ParagraphStack::heightsChangedFrom(int blockNumber) const {
    topsKnown_ = qMin(topsKnown_, size_t(blockNumber) + 1);
}

// tops_ has one entry more than there are paragraphs, the last being the total height. topsKnown_
// counts the leading entries that are valid, and only those missing up to the one asked for are
// summed.
qreal ParagraphStack::top(int blockNumber) const {
    const size_t n = size_t(qBound(0, blockNumber, count()));
    tops_.resize(paragraphs_.size() + 1);
    tops_[0] = 0;
    // The number of paragraphs may have shrunk since the last call, and the first top, 0, is known
    // in any case.
    topsKnown_ = qBound<size_t>(1, topsKnown_, tops_.size());
    for (; topsKnown_ <= n; ++topsKnown_) tops_[topsKnown_] = tops_[topsKnown_ - 1] + height(int(topsKnown_) - 1);
    return tops_[n];
}

int ParagraphStack::blockAt(qreal y) const {
    totalHeight();  // every top known
    // Finds the first top greater than y, leaving out the first top and the total so that the
    // result stays in range. With tops 0, 20, 50 and total 90, y = 20 gives block 1, a negative y
    // block 0 and y = 500 block 2.
    const auto after = std::upper_bound(tops_.begin() + 1, tops_.end() - 1, y);
    return int(after - tops_.begin()) - 1;
}

}  // namespace editor
