// Opening and saving the worst file the editor takes: 32,000 bytes, some 16,000
// double-byte characters, as 400 lines and as one single line (Qt lays out a
// whole line at once, in each view). The editor reads it once and sets the views
// once; the reference reads it as a pass-per-character loop would (16,002 reads,
// each setting the view). Saving looks for characters that would become "?"
// while it converts; the reference is ICU's conversion alone, without that look.

#include "documents/document_file.h"
#include "support/editor_fixture.h"
#include "support/temp_files.h"
#include "text/codepage.h"

#include <QAction>

#include <benchmark/benchmark.h>
#include <unicode/ucnv.h>

namespace {

// 32,000 bytes of あ; in lines of 38 characters and a CR LF when `lines` is set. It ends
// with a line break, as a save would end it: one that added it would make the file too
// large to open again, which a save asks about first.
QString worstFile(testing::TempFiles& files, bool lines) {
    QByteArray bytes;
    while (bytes.size() < 32000) {
        bytes += QByteArray("\x82\xA0").repeated(lines ? 38 : 16000);
        if (lines) bytes += "\r\n";
    }
    return files.write(QStringLiteral("worst.txt"), bytes.left(31998) + "\r\n");
}

void BM_Open_WorstFile(benchmark::State& state) {
    testing::TempFiles files;
    const QString path = worstFile(files, state.range(0) != 0);
    testing::Editor e;
    app::MainWindow& w = e.start();
    for (auto _ : state) {
        e.services.fileDialogAnswers << path;
        w.menu().openAction->trigger();
    }
    if (w.currentView()->textLength() < 16000) state.SkipWithError("the file was not loaded");
}

// The first `count` code-page characters of the bytes (a lead byte takes the next
// byte along; alone at the end it is one), or nothing when there are fewer.
std::optional<QByteArray> leadingChars(const QByteArray& bytes, qint64 count) {
    qsizetype at = 0;
    for (qint64 n = 0; n < count; ++n) {
        if (at >= bytes.size()) return std::nullopt;
        const unsigned char b = static_cast<unsigned char>(bytes[at]);
        const bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
        at += (lead && at + 1 < bytes.size()) ? 2 : 1;
    }
    return bytes.left(at);
}

// The reference: a read that asks for as many characters as the file has bytes and
// one fewer on each pass that fails, reading the file again each time.
void BM_Open_WorstFile_PassPerCharacter(benchmark::State& state) {
    testing::TempFiles files;
    const QString path = worstFile(files, true);
    testing::Editor e;
    app::MainWindow& w = e.start();
    for (auto _ : state) {
        QByteArray buffer;
        const qint64 n = e.services.fileLength(path).value_or(0);
        for (qint64 k = -1;; ++k) {
            const std::optional<QByteArray> read = leadingChars(e.services.readFile(path, n).bytes, k < 0 ? n : n - k);
            if (read) buffer = *read;
            w.currentView()->setText(text::fromCodePage(buffer));
            if (read) break;
        }
    }
}

// The overwrite save through its menu item: the view's text, the conversion with its
// look for characters that would become "?", the write.
void BM_Save_WorstFile(benchmark::State& state) {
    testing::TempFiles files;
    const QString path = worstFile(files, state.range(0) != 0);
    testing::Editor e;
    app::MainWindow& w = e.start();
    e.services.fileDialogAnswers << path;
    w.menu().openAction->trigger();
    const QByteArray saved = documents::encodeDocument(w.currentView()->text(), documents::kCrLf).bytes;
    for (auto _ : state) {
        // The first character replaced by itself: a change, so that the save item is enabled.
        w.currentView()->setSelectionStart(0);
        w.currentView()->setSelectionLength(1);
        w.currentView()->replaceSelection(QStringLiteral("あ"));
        w.menu().saveAction->trigger();
    }
    if (w.document().isModified() || !e.services.messages.isEmpty() || files.read(QStringLiteral("worst.txt")) != saved)
        state.SkipWithError("the file was not saved as it was");
}

// The document's bytes alone: the editor's conversion, which notes the first "?".
void BM_Encode_WorstText(benchmark::State& state) {
    const QString text = QString(16000, QChar(0x3042));
    for (auto _ : state) benchmark::DoNotOptimize(documents::encodeDocument(text, documents::kCrLf));
}

// ICU's own conversion of the same text, with its standard substitution and no look.
void BM_Encode_WorstText_IcuAlone(benchmark::State& state) {
    const QString text = QString(16000, QChar(0x3042));
    UErrorCode err = U_ZERO_ERROR;
    UConverter* conv = ucnv_open("windows-31j", &err);
    QByteArray out(text.size() * 2 + 3, Qt::Uninitialized);
    for (auto _ : state) {
        err = U_ZERO_ERROR;
        ucnv_reset(conv);
        benchmark::DoNotOptimize(ucnv_fromUChars(conv, out.data(), out.size(),
                                                 reinterpret_cast<const UChar*>(text.constData()), text.size(), &err));
    }
    ucnv_close(conv);
}

BENCHMARK(BM_Open_WorstFile)->Unit(benchmark::kMillisecond)->ArgName("lines")->Arg(1)->Arg(0);
BENCHMARK(BM_Open_WorstFile_PassPerCharacter)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Save_WorstFile)->Unit(benchmark::kMillisecond)->ArgName("lines")->Arg(1)->Arg(0);
BENCHMARK(BM_Encode_WorstText)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Encode_WorstText_IcuAlone)->Unit(benchmark::kMicrosecond);

}  // namespace
