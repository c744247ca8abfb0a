#pragma once
// What the benchmarks of a key into one long paragraph share: the text, its font, what
// is typed, and the cases (a short paragraph and the largest the editor holds, each
// with and without word wrap, the caret at the end and in the middle).

#include <QFont>
#include <QString>

#include <benchmark/benchmark.h>

namespace bench {

// Typed in turn, one character a key: words, kana and spaces, as typing goes.
inline const QString kTyped = QStringLiteral("typed かな交じり words ");

// Mixed Japanese and Latin text without a line break, as pasted text is.
inline QString paragraph(qsizetype length) {
    const QString sample =
        QStringLiteral("吾輩は猫である。名前はまだ無い。The quick brown fox jumps over the lazy dog. ");
    QString text;
    while (text.size() < length) text += sample;
    return text.left(length);
}

inline QFont paragraphFont() {
    QFont f(QStringLiteral("IPAGothic"));
    f.setPixelSize(12);
    return f;
}

// Arguments: the paragraph's length, 1 for word wrap, 1 for the caret in the middle.
inline void keyCases(benchmark::internal::Benchmark* b) {
    for (const int length : {100, 16000})
        for (const int wrap : {0, 1})
            for (const int middle : {0, 1}) b->Args({length, wrap, middle});
    b->ArgNames({"chars", "wrap", "middle"})->Unit(benchmark::kMicrosecond);
}

}  // namespace bench
