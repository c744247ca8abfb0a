// A key into one paragraph until its paint is done, offscreen: the view built on the
// paragraph layout in pieces against the present edit view (a QPlainTextEdit). Each
// iteration sends one key press with its text (words and spaces in turn, as typing
// goes) and repaints the viewport at once. Arguments: the paragraph's length, 1 for
// word wrap, 1 for the caret in the middle of the paragraph (else at its end).

#include "editor/edit_view.h"
#include "editor/long_text_view.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QTextCursor>

#include <benchmark/benchmark.h>

namespace {

const QString kTyped = QStringLiteral("typed かな交じり words ");

QString paragraph(qsizetype length) {
    const QString sample =
        QStringLiteral("吾輩は猫である。名前はまだ無い。The quick brown fox jumps over the lazy dog. ");
    QString text;
    while (text.size() < length) text += sample;
    return text.left(length);
}

QFont benchFont() {
    QFont f(QStringLiteral("IPAGothic"));
    f.setPixelSize(12);
    return f;
}

template <typename View>
void keyToPaint(benchmark::State& state, View& view) {
    const qsizetype length = state.range(0);
    view.setFont(benchFont());
    view.resize(368, 323);
    view.show();
    QCoreApplication::processEvents();
    QTextCursor c = view.textCursor();
    c.setPosition(int(state.range(2) != 0 ? length / 2 : length));
    view.setTextCursor(c);
    view.viewport()->repaint();
    int typed = 0;
    for (auto _ : state) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(kTyped.at(typed++ % kTyped.size())));
        QCoreApplication::sendEvent(&view, &press);
        view.viewport()->repaint();
    }
}

void BM_LongTextView_KeyToPaint(benchmark::State& state) {
    editor::LongTextView view;
    view.setWordWrap(state.range(1) != 0);
    view.setPlainText(paragraph(state.range(0)));
    keyToPaint(state, view);
}

void BM_EditView_KeyToPaint(benchmark::State& state) {
    editor::EditView view;
    view.setLineWrapMode(state.range(1) != 0 ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    view.setText(paragraph(state.range(0)));
    keyToPaint(state, view);
}

void cases(benchmark::internal::Benchmark* b) {
    for (const int length : {100, 16000})
        for (const int wrap : {0, 1})
            for (const int middle : {0, 1}) b->Args({length, wrap, middle});
    b->ArgNames({"chars", "wrap", "middle"})->Unit(benchmark::kMicrosecond);
}

}  // namespace

BENCHMARK(BM_LongTextView_KeyToPaint)->Apply(cases);
BENCHMARK(BM_EditView_KeyToPaint)->Apply(cases);
