// A key typed into one paragraph, laid out and drawn: the paragraph layout in pieces
// against Qt's layout of the whole paragraph (what QPlainTextEdit does for each key).
// Each iteration types one character at the caret (the end, or the middle; words
// and spaces in turn, as typing goes), flows the lines and draws the twenty a window
// shows around the caret into an image.
// Arguments: the paragraph's length, and 1 for word wrap at 368 pixels, 0 for none.

#include "editor/paragraph_layout.h"

#include <QImage>
#include <QPainter>
#include <QTextLayout>

#include <benchmark/benchmark.h>

namespace {

constexpr qreal kWrapWidth = 368;
constexpr int kShownLines = 20;

QFont benchFont() {
    QFont f(QStringLiteral("IPAGothic"));
    f.setPixelSize(12);
    return f;
}

// Mixed Japanese and Latin text without a line break, as pasted text is.
const QString kTyped = QStringLiteral("typed かな交じり words ");

QString paragraph(qsizetype length) {
    const QString sample =
        QStringLiteral("吾輩は猫である。名前はまだ無い。The quick brown fox jumps over the lazy dog. ");
    QString text;
    while (text.size() < length) text += sample;
    return text.left(length);
}

void BM_ParagraphLayout_Key(benchmark::State& state) {
    const qsizetype length = state.range(0);
    const bool wrap = state.range(1) != 0;
    const bool middle = state.range(2) != 0;
    editor::ParagraphLayout layout;
    layout.setFont(benchFont());
    layout.setWrapWidth(wrap ? std::optional<qreal>(kWrapWidth) : std::nullopt);
    layout.setText(paragraph(length));
    QImage image(int(kWrapWidth), 400, QImage::Format_ARGB32_Premultiplied);
    qsizetype caret = middle ? length / 2 : length;
    for (auto _ : state) {
        layout.replace(caret, 0, kTyped.at(caret % kTyped.size()));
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
    QString text = paragraph(length);
    QImage image(int(kWrapWidth), 400, QImage::Format_ARGB32_Premultiplied);
    QTextLayout layout(text, benchFont());
    QTextOption option;
    option.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    qsizetype caret = middle ? length / 2 : length;
    for (auto _ : state) {
        text.insert(caret, kTyped.at(caret % kTyped.size()));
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

void cases(benchmark::internal::Benchmark* b) {
    for (const int length : {100, 16000})
        for (const int wrap : {0, 1})
            for (const int middle : {0, 1}) b->Args({length, wrap, middle});
    b->ArgNames({"chars", "wrap", "middle"})->Unit(benchmark::kMicrosecond);
}

}  // namespace

BENCHMARK(BM_ParagraphLayout_Key)->Apply(cases);
BENCHMARK(BM_WholeQTextLayout_Key)->Apply(cases);
