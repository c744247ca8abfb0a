// What the key preview costs per character, on the real widgets: a key event
// into the editor's view (direct input) and an input method's commit (composed),
// each against the same event into a bare edit view without any preview.

#include "effects/key_preview.h"
#include "effects/title_card.h"
#include "support/editor_fixture.h"

#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>

#include <benchmark/benchmark.h>

namespace {

void sendKey(QWidget* view) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QCoreApplication::sendEvent(view, &press);
}

void sendCommit(QWidget* view) {
    QInputMethodEvent event;
    event.setCommitString(QStringLiteral("あ"));
    QCoreApplication::sendEvent(view, &event);
}

// Keeps the document short, so every iteration inserts into the same kind of text.
void trim(benchmark::State& state, platform::EditView* view, int i) {
    if (i % 256 != 0) return;
    state.PauseTiming();
    view->setText(QString());
    state.ResumeTiming();
}

void BM_BareView_Key(benchmark::State& state) {
    platform::EditView view;
    int i = 0;
    for (auto _ : state) {
        sendKey(&view);
        trim(state, &view, ++i);
    }
}

void BM_Editor_DirectKey(benchmark::State& state) {
    testing::Editor e;
    MainWindow& w = e.start();  // Card mode: sound, flash
    int i = 0;
    for (auto _ : state) {
        sendKey(w.currentView());
        trim(state, w.currentView(), ++i);
        e.services.soundsPlayed.clear();
    }
}

void BM_BareView_Commit(benchmark::State& state) {
    platform::EditView view;
    int i = 0;
    for (auto _ : state) {
        sendCommit(&view);
        trim(state, &view, ++i);
    }
}

void BM_Editor_ComposedCommit(benchmark::State& state) {
    testing::Editor e;
    MainWindow& w = e.start();
    int i = 0;
    for (auto _ : state) {
        sendCommit(w.currentView());
        w.pendingText.clear();  // as the sequencer would, one per tick
        trim(state, w.currentView(), ++i);
    }
}

// The preview alone, on the editor's own controls, without the view's insertion.
struct PreviewOnWindow {
    testing::Editor e;
    MainWindow& w = e.start();
    effects::CardControls controls{w.cardPanel, w.cardLabel, {w.cardHalves[0], w.cardHalves[1]}, w.cardMeasure,
                                   w.flashTimer.get(), w.cardTimer.get()};
    effects::CardState card{w.pendingText, w.cardTicks, w.cardText, w.cardOn};
    effects::SoundTables sounds{w.state.soundSwitch, w.state.effects};
    int mode = platform::EditView::kDirectInput;
    effects::CardContext context{controls, card, sounds, e.services, [this] { return mode; }, [](qint32) {}};
    effects::TitleCard titleCard{context};
    effects::KeyPreview preview{context, titleCard};
};

void BM_Preview_Direct(benchmark::State& state) {
    PreviewOnWindow p;
    const QString a = QStringLiteral("a");
    for (auto _ : state) {
        p.preview.onCharacter(a);
        p.e.services.soundsPlayed.clear();
    }
}

void BM_Preview_Composed(benchmark::State& state) {
    PreviewOnWindow p;
    p.mode = platform::EditView::kComposing;
    const QString ch = QStringLiteral("あ");
    for (auto _ : state) {
        p.preview.onCharacter(ch);
        p.w.pendingText.clear();
    }
}

BENCHMARK(BM_Preview_Direct);
BENCHMARK(BM_Preview_Composed);
BENCHMARK(BM_BareView_Key);
BENCHMARK(BM_Editor_DirectKey);
BENCHMARK(BM_BareView_Commit);
BENCHMARK(BM_Editor_ComposedCommit);

}  // namespace
