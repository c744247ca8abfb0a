// A key typed into one paragraph, laid out and drawn: the paragraph layout in pieces
// against Qt's layout of the whole paragraph (what QPlainTextEdit does for each key).
// Each iteration types one character at the caret (the end, or the middle; words
// and spaces in turn, as typing goes), flows the lines and draws the twenty a window
// shows around the caret into an image.
// The cases: bench::keyCases (word wrap at 368 pixels).

#include "editor/paragraph_layout.h"
#include "support/long_paragraph.h"

#include <QImage>
#include <QPainter>
#include <QTextLayout>

#include <benchmark/benchmark.h>

namespace {

constexpr qreal kWrapWidth = 368;
constexpr int kShownLines = 20;

void BM_ParagraphLayout_Key(benchmark::State& state) {
    const qsizetype length = state.range(0);
    const bool wrap = state.range(1) != 0;
    const bool middle = state.range(2) != 0;
    editor::ParagraphLayout layout;
    layout.setFont(bench::paragraphFont());
    layout.setWrapWidth(wrap ? std::optional<qreal>(kWrapWidth) : std::nullopt);
    layout.setText(bench::paragraph(length));
    QImage image(int(kWrapWidth), 400, QImage::Format_ARGB32_Premultiplied);
    qsizetype caret = middle ? length / 2 : length;
    for (auto _ : state) {
        layout.replace(caret, 0, bench::kTyped.at(caret % bench::kTyped.size()));
        ++caret;
        const int line = layout.lineForPosition(caret);
        const qreal x = layout.xForPosition(caret);
        QPainter painter(&image);
        // The view scrolled so that the caret is in sight, as an editor keeps it.
        const qreal scroll = wrap ? 0 : qMax<qreal>(0, x - kWrapWidth / 2);
        qreal top = 0;
        for (int n = 0; n < line - kShownLines / 2; ++n) top += layout.line(n).height();
        layout.draw(&painter, QPointF(-scroll, -top), QRectF(scroll, top, kWrapWidth, 400));
        benchmark::DoNotOptimize(x);
    }
}

void BM_WholeQTextLayout_Key(benchmark::State& state) {
    const qsizetype length = state.range(0);
    const bool wrap = state.range(1) != 0;
    const bool middle = state.range(2) != 0;
    QString text = bench::paragraph(length);
    QImage image(int(kWrapWidth), 400, QImage::Format_ARGB32_Premultiplied);
    QTextLayout layout(text, bench::paragraphFont());
    QTextOption option;
    option.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    qsizetype caret = middle ? length / 2 : length;
    for (auto _ : state) {
        text.insert(caret, bench::kTyped.at(caret % bench::kTyped.size()));
        ++caret;
        layout.setText(text);
        layout.beginLayout();
        qreal y = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLeadingIncluded(true);
            line.setLineWidth(wrap ? kWrapWidth : 1e7);
            line.setPosition(QPointF(0, y));
            y += line.height();
        }
        layout.endLayout();
        const QTextLine caretLine = layout.lineForTextPosition(int(caret));
        const qreal x = caretLine.cursorToX(int(caret));
        QPainter painter(&image);
        const qreal scroll = wrap ? 0 : qMax<qreal>(0, x - kWrapWidth / 2);
        painter.translate(-scroll, -caretLine.y());
        layout.draw(&painter, QPointF(0, 0), {}, QRectF(scroll, caretLine.y(), kWrapWidth, 400));
        benchmark::DoNotOptimize(x);
    }
}

}  // namespace

BENCHMARK(BM_ParagraphLayout_Key)->Apply(bench::keyCases);
BENCHMARK(BM_WholeQTextLayout_Key)->Apply(bench::keyCases);
