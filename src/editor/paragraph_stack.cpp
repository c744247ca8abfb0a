/*
 * Places a document's paragraphs one under another, with one entry per block, and lays a block out
 * when layout() is asked for it. Heights, real or estimated, are cached in the entries and summed
 * into tops_; after a height changes, heightsChangedFrom() marks the sums below it as stale and
 * top() adds them up again on demand. reset() has to come first, as it measures the font that the
 * estimates rely on. Entries are found by block number, so replaceBlocks() must follow every
 * insertion or removal of blocks.
 */
#include "editor/paragraph_stack.h"

#include <QFontMetricsF>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace editor {

struct ParagraphStack::Paragraph {
    std::unique_ptr<ParagraphLayout> layout;
    qreal estimatedWidth = 0;  // until laid out: its characters' usual advances, one line long
    // Kept until the layout changes: summed and compared for every key and paint.
    mutable std::optional<qreal> height, width;
    // Has to follow any change to the layout or the estimate, or height() and widest() go on
    // answering with the old sizes.
    void changed() {
        height.reset();
        width.reset();
    }
};

ParagraphStack::ParagraphStack() = default;
ParagraphStack::~ParagraphStack() = default;

void ParagraphStack::reset(const QTextDocument& document, const QFont& font, std::optional<qreal> wrapWidth) {
    font_ = font;
    wrapWidth_ = wrapWidth;
    // The line height is taken from a laid-out empty paragraph, so estimates and real heights come
    // from the same measure.
    ParagraphLayout empty;
    empty.setFont(font);
    empty.setText(QString());
    const QFontMetricsF f(font);
    metrics_ = Metrics{empty.height(), f.averageCharWidth(), f.horizontalAdvance(QChar(0x3042))};
    paragraphs_.clear();
    for (QTextBlock b = document.begin(); b.isValid(); b = b.next()) paragraphs_.push_back(make(b));
    heightsChangedFrom(0);
}

void ParagraphStack::setWrapWidth(std::optional<qreal> wrapWidth) {
    wrapWidth_ = wrapWidth;
    // estimatedWidth stays as it is, being the width of one unwrapped line; height() divides it by
    // the new wrap width.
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
    // With advances of 7 and 14, ten Latin letters and five kana come to 10 * 7 + 5 * 14 = 140.
    for (const QChar c : block.text()) width += c.unicode() < 0x100 ? metrics_.narrow : metrics_.wide;
    p.estimatedWidth = width;
    p.changed();
}

ParagraphLayout& ParagraphStack::layout(const QTextBlock& block) {
    Paragraph& p = *paragraphs_[size_t(qBound(0, block.blockNumber(), count() - 1))];
    if (!p.layout) {
        p.layout = std::make_unique<ParagraphLayout>();
        p.layout->setFont(font_);
        p.layout->setTabStopDistance(QTextOption().tabStopDistance());  // Qt's 80 pixels, as in the other view
        p.layout->setWrapWidth(wrapWidth_);
        p.layout->setText(block.text());
        // This is the estimate only if it was cached; otherwise the new layout already answers.
        // That is enough, because top() caches each height it sums, so an uncached one is part of
        // no known top.
        const qreal estimated = height(block.blockNumber());
        p.changed();
        if (estimated != height(block.blockNumber())) heightsChangedFrom(block.blockNumber());
        // Called last, when the new height is in place. The handler must not remove this entry,
        // whose layout is returned below.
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

void ParagraphStack::changed(const QTextBlock& block) {
    Paragraph& p = *paragraphs_[size_t(block.blockNumber())];
    if (p.layout)
        p.changed();
    else
        estimate(p, block);
    heightsChangedFrom(block.blockNumber());
}

void ParagraphStack::replaceBlocks(const QTextBlock& first, int removed, int added) {
    // The document already holds the new blocks while paragraphs_ still holds the old ones; the
    // blocks before `first` are untouched, so its number fits both.
    const auto at = paragraphs_.begin() + first.blockNumber();
    paragraphs_.erase(at, at + removed);
    std::vector<std::unique_ptr<Paragraph>> fresh;
    QTextBlock b = first;
    for (int i = 0; i < added && b.isValid(); ++i, b = b.next()) fresh.push_back(make(b));
    // The position is worked out afresh because the erase can invalidate `at`.
    paragraphs_.insert(paragraphs_.begin() + first.blockNumber(), std::make_move_iterator(fresh.begin()),
                       std::make_move_iterator(fresh.end()));
    heightsChangedFrom(first.blockNumber());
}

qreal ParagraphStack::height(int blockNumber) const {
    const Paragraph& p = *paragraphs_[size_t(blockNumber)];
    // At wrap width 100 an estimated 250 gives ceil(2.5) = 3 lines, and an empty paragraph still
    // gets one.
    if (!p.height) {
        if (p.layout)
            p.height = p.layout->height();
        else
            p.height = metrics_.line * (wrapWidth_ ? qMax<qreal>(1, std::ceil(p.estimatedWidth / *wrapWidth_)) : 1);
    }
    return *p.height;
}

qreal ParagraphStack::widest() const {
    qreal widest = 0;
    for (const auto& p : paragraphs_) {
        if (!p->width) p->width = p->layout ? p->layout->naturalWidth() : 0;  // not shown yet: nothing to scroll to
        widest = qMax(widest, *p->width);
    }
    return widest;
}

void ParagraphStack::heightsChangedFrom(int blockNumber) const {
    // A block's own top depends only on those above it, so a change in block 3 leaves tops_[0] to
    // tops_[3], four entries, valid.
    topsKnown_ = qMin(topsKnown_, size_t(blockNumber) + 1);
}

qreal ParagraphStack::top(int blockNumber) const {
    const size_t n = size_t(qBound(0, blockNumber, count()));
    tops_.resize(paragraphs_.size() + 1);
    tops_[0] = 0;
    // tops_[0] is always known, and after a removal the count may exceed the shortened array.
    topsKnown_ = qBound<size_t>(1, topsKnown_, tops_.size());
    for (; topsKnown_ <= n; ++topsKnown_) tops_[topsKnown_] = tops_[topsKnown_ - 1] + height(int(topsKnown_) - 1);
    return tops_[n];
}

int ParagraphStack::blockAt(qreal y) const {
    totalHeight();  // every top known
    // The first and last entries are left out, which keeps the result within the blocks. With tops
    // 0, 20, 60 and total 80, y = 20 finds 60 and gives block 1, y = 500 gives block 2 and a
    // negative y gives block 0.
    const auto after = std::upper_bound(tops_.begin() + 1, tops_.end() - 1, y);
    return int(after - tops_.begin()) - 1;
}

}  // namespace editor
