#pragma once
// The paragraphs of one document as a view shows them, top to bottom: a layout in
// pieces (editor/paragraph_layout.h) for each block, with its height and width, and
// the running sum of the heights that places each one.
//
// A paragraph is laid out when it is first asked for, which a view does when it draws
// it or needs a place in it: a file of many lines is laid out only as far as it has
// been shown. Until then its height is estimated from its characters' usual advances,
// exact without wrap for a font whose lines are all one height, and its width counts
// as nothing to scroll to.
//
// The stack follows the document's changes (documentChanged, as Qt's own document
// layouts do) and shows what an input method is composing inside the caret's
// paragraph, as text of that paragraph's layout that the document does not hold.

#include "editor/paragraph_layout.h"

#include <QFont>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTextBlock;
class QTextDocument;

namespace editor {

class ParagraphStack {
public:
    ParagraphStack();
    ~ParagraphStack();

    // Every block again, none laid out, in this font and wrap width (nullopt: none).
    void reset(const QTextDocument& document, const QFont& font, std::optional<qreal> wrapWidth);
    // The laid-out paragraphs flowed again at another wrap width, the others estimated again.
    void setWrapWidth(std::optional<qreal> wrapWidth);
    // Called whenever a paragraph has just been laid out: its height and width are known.
    void setLaidOutHandler(std::function<void()> handler) { laidOut_ = std::move(handler); }

    // The block's layout, laid out now if it was not yet; nullptr in laidOut(): not yet.
    ParagraphLayout& layout(const QTextBlock& block);
    ParagraphLayout* laidOut(int blockNumber) const;
    int laidOutCount() const;

    // What a change of the document changed on the screen: the band from `top` to
    // `bottom` (from the first paragraph's top) is drawn differently; with `bottom`
    // infinite, the paragraphs below moved too.
    struct Change {
        qreal top = 0;
        qreal bottom = 0;
    };
    // The document's text from `from` on changed, `removed` characters replaced by `added`:
    // only the pieces of a paragraph that changed are shaped again, and only its lines
    // that changed count as changed.
    Change documentChanged(const QTextDocument& document, int from, int removed, int added);

    // What an input method is composing, shown in the block before its position `at`;
    // an empty text withdraws it.
    void setPreedit(const QTextBlock& block, qsizetype at, const QString& text);
    bool hasPreedit() const { return preeditBlock_ >= 0; }
    int preeditBlock() const { return preeditBlock_; }
    qsizetype preeditAt() const { return preeditAt_; }
    const QString& preedit() const { return preedit_; }
    // A position of the block's text and the same place in its layout, which also
    // holds the composition.
    qsizetype shownPosition(const QTextBlock& block, qsizetype position) const;
    qsizetype documentPosition(const QTextBlock& block, qsizetype shown) const;

    qreal height(int blockNumber) const;
    qreal top(int blockNumber) const;                  // from the first paragraph's top
    qreal lineTop(const QTextBlock& block, int line);  // the same, of one of its lines
    qreal totalHeight() const { return top(count()); }
    qreal lineHeight() const { return metrics_.line; }  // of a line of the font
    qreal widest() const;                               // of the paragraphs laid out
    int blockAt(qreal y) const;                         // the paragraph at y from the top, the last below the end
    int count() const { return int(paragraphs_.size()); }

private:
    struct Paragraph;

    std::unique_ptr<Paragraph> make(const QTextBlock& block) const;
    // The block's layout was changed, or (not laid out yet) its text.
    void changed(const QTextBlock& block);
    // `removed` blocks from `first` on were replaced by `added` blocks, none laid out yet.
    void replaceBlocks(const QTextBlock& first, int removed, int added);
    Change changedWithin(const QTextBlock& block, int from, int removed, int added);
    void estimate(Paragraph& p, const QTextBlock& block) const;
    void heightsChangedFrom(int blockNumber) const;

    QFont font_;
    qreal tabStop_ = 80;
    std::optional<qreal> wrapWidth_;
    // The font's line height and usual advances, for the paragraphs not laid out yet.
    struct Metrics {
        qreal line = 0, narrow = 0, wide = 0;
    } metrics_;
    std::function<void()> laidOut_;
    std::vector<std::unique_ptr<Paragraph>> paragraphs_;
    // tops_[i]: block i's top; the first topsKnown_ are up to date.
    mutable std::vector<qreal> tops_;
    mutable size_t topsKnown_ = 0;
    QString preedit_;
    int preeditBlock_ = -1;
    qsizetype preeditAt_ = 0;
};

}  // namespace editor
