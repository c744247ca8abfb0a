// What replace all costs for many one-character occurrences: on a real edit
// view (read the text, rebuild it, assign it once), the rebuild of the text
// alone, and as reference the literal rebuild of the whole text per occurrence,
// which grows with the square of the count. The argument is the number of
// occurrences; the text is lines of "xa" pairs with CR LF breaks.

#include "editor/edit_view.h"
#include "search/search_engine.h"

#include <benchmark/benchmark.h>

namespace {

const QString kFind = QStringLiteral("a");
const QString kReplace = QStringLiteral("b");

// 20 occurrences a line.
QString sampleText(int occurrences) {
    const QString line = QStringLiteral("xa").repeated(20) + QStringLiteral("\r\n");
    return line.repeated(occurrences / 20);
}

// The text rebuilt in full for each occurrence, the search going on behind the replacement.
search::Replaced naiveReplaceAll(QString t, const QString& find, const QString& replace) {
    qsizetype count = 0;
    qsizetype p = t.indexOf(find, 0);
    while (p >= 0) {
        ++count;
        t = t.left(p) + replace + t.mid(p + find.size());
        p = t.indexOf(find, p + replace.size());
    }
    return {t, count};
}

void expectCount(benchmark::State& state, qsizetype count) {
    if (count != state.range(0)) state.SkipWithError("wrong count");
}

void BM_ReplaceAll_View(benchmark::State& state) {
    const QString text = sampleText(int(state.range(0)));
    editor::EditView view;
    for (auto _ : state) {
        state.PauseTiming();
        view.setText(text);
        state.ResumeTiming();
        expectCount(state, search::replaceAllIn(view, kFind, kReplace, 0));
    }
}

// The view's share of the above: assigning a text of that size.
void BM_SetText_View(benchmark::State& state) {
    const QString text = sampleText(int(state.range(0)));
    editor::EditView view;
    for (auto _ : state) view.setText(text);
}

void BM_ReplaceEach_Text(benchmark::State& state) {
    const QString text = sampleText(int(state.range(0)));
    for (auto _ : state) {
        search::Replaced r = search::replaceEach(text, kFind, kReplace, Qt::CaseSensitive);
        expectCount(state, r.count);
        benchmark::DoNotOptimize(r.text.constData());
    }
}

void BM_ReplaceEach_Text_IgnoreCase(benchmark::State& state) {
    const QString text = sampleText(int(state.range(0)));
    for (auto _ : state) {
        search::Replaced r = search::replaceEach(text, kFind, kReplace, Qt::CaseInsensitive);
        expectCount(state, r.count);
        benchmark::DoNotOptimize(r.text.constData());
    }
}

void BM_NaiveRebuild_Text(benchmark::State& state) {
    const QString text = sampleText(int(state.range(0)));
    const QString expected = search::replaceEach(text, kFind, kReplace, Qt::CaseSensitive).text;
    for (auto _ : state) {
        search::Replaced r = naiveReplaceAll(text, kFind, kReplace);
        expectCount(state, r.count);
        if (r.text != expected) state.SkipWithError("the two rebuilds differ");
    }
}

BENCHMARK(BM_ReplaceAll_View)->Arg(3000)->Arg(30000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetText_View)->Arg(3000)->Arg(30000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplaceEach_Text)->Arg(3000)->Arg(30000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplaceEach_Text_IgnoreCase)->Arg(3000)->Arg(30000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NaiveRebuild_Text)->Arg(3000)->Arg(30000)->Unit(benchmark::kMillisecond);

}  // namespace
