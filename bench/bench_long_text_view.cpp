// A key into one paragraph until its paint is done, offscreen: the view built on the
// paragraph layout in pieces, the editor's edit view over it, and a bare
// QPlainTextEdit beside them. Each iteration sends one key press with its text (words
// and spaces in turn, as typing goes) and runs the event loop once, which paints what
// the view marked as changed; the cases:
// bench::keyCases. Then the keys that move and delete, in pairs that undo each other.

#include "editor/edit_view.h"
#include "editor/long_text_view.h"
#include "support/long_paragraph.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextCursor>

#include <benchmark/benchmark.h>

namespace {

template <typename View>
void keyToPaint(benchmark::State& state, View& view) {
    const qsizetype length = state.range(0);
    view.setFont(bench::paragraphFont());
    view.resize(368, 323);
    view.show();
    QCoreApplication::processEvents();
    QTextCursor c = view.textCursor();
    c.setPosition(int(state.range(2) != 0 ? length / 2 : length));
    view.setTextCursor(c);
    view.viewport()->repaint();
    int typed = 0;
    for (auto _ : state) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(bench::kTyped.at(typed++ % bench::kTyped.size())));
        QCoreApplication::sendEvent(&view, &press);
        QCoreApplication::processEvents();  // the paint of what the key changed
    }
}

// Two keys, each to its paint, that leave the text and the caret where they were: Left
// and Right, Up and Down, Backspace and the character typed back. range(3) picks the pair.
template <typename View>
void keyPairToPaint(benchmark::State& state, View& view) {
    const qsizetype length = state.range(0);
    view.setFont(bench::paragraphFont());
    view.resize(368, 323);
    view.show();
    QCoreApplication::processEvents();
    QTextCursor c = view.textCursor();
    c.setPosition(int(state.range(2) != 0 ? length / 2 : length));
    view.setTextCursor(c);
    view.viewport()->repaint();
    const int pair = int(state.range(3));
    const Qt::Key first = pair == 0 ? Qt::Key_Left : pair == 1 ? Qt::Key_Up : Qt::Key_Backspace;
    const Qt::Key second = pair == 0 ? Qt::Key_Right : pair == 1 ? Qt::Key_Down : Qt::Key(0);
    const QString back = pair == 2 ? view.toPlainText().mid(view.textCursor().position() - 1, 1) : QString();
    for (auto _ : state) {
        QKeyEvent one(QEvent::KeyPress, first, Qt::NoModifier, pair == 2 ? QStringLiteral("\b") : QString());
        QCoreApplication::sendEvent(&view, &one);
        QCoreApplication::processEvents();
        QKeyEvent two(QEvent::KeyPress, second, Qt::NoModifier, back);
        QCoreApplication::sendEvent(&view, &two);
        QCoreApplication::processEvents();
    }
    if (view.toPlainText().size() != length) state.SkipWithError("the keys changed the text");
}

void pairCases(benchmark::internal::Benchmark* b) {
    for (const int length : {100, 16000})
        for (const int wrap : {0, 1})
            for (const int pair : {0, 1, 2}) b->Args({length, wrap, 1, pair});
    b->ArgNames({"chars", "wrap", "middle", "pair"})->Unit(benchmark::kMicrosecond);
}

void BM_EditView_KeyPairToPaint(benchmark::State& state) {
    editor::EditView view;
    view.setWordWrap(state.range(1) != 0);
    view.setText(bench::paragraph(state.range(0)));
    keyPairToPaint(state, view);
}

void BM_PlainTextEdit_KeyPairToPaint(benchmark::State& state) {
    QPlainTextEdit view;
    view.setLineWrapMode(state.range(1) != 0 ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    view.setPlainText(bench::paragraph(state.range(0)));
    keyPairToPaint(state, view);
}

void BM_LongTextView_KeyToPaint(benchmark::State& state) {
    editor::LongTextView view;
    view.setWordWrap(state.range(1) != 0);
    view.setPlainText(bench::paragraph(state.range(0)));
    keyToPaint(state, view);
}

void BM_EditView_KeyToPaint(benchmark::State& state) {
    editor::EditView view;
    view.setWordWrap(state.range(1) != 0);
    view.setText(bench::paragraph(state.range(0)));
    keyToPaint(state, view);
}

void BM_PlainTextEdit_KeyToPaint(benchmark::State& state) {
    QPlainTextEdit view;
    view.setLineWrapMode(state.range(1) != 0 ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    view.setPlainText(bench::paragraph(state.range(0)));
    keyToPaint(state, view);
}

}  // namespace

BENCHMARK(BM_LongTextView_KeyToPaint)->Apply(bench::keyCases);
BENCHMARK(BM_EditView_KeyToPaint)->Apply(bench::keyCases);
BENCHMARK(BM_PlainTextEdit_KeyToPaint)->Apply(bench::keyCases);
BENCHMARK(BM_EditView_KeyPairToPaint)->Apply(pairCases);
BENCHMARK(BM_PlainTextEdit_KeyPairToPaint)->Apply(pairCases);
