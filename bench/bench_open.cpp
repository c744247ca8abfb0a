// Opening the worst file the editor takes: 32,000 bytes, 16,000 double-byte
// characters, as 400 lines and as one single line (Qt lays out a whole line at
// once, in each view). The editor reads it once and sets the views once; the
// reference reads it as a pass-per-character loop would (16,002 reads, each setting the view).

#include "documents/document_file.h"
#include "platform/codepage.h"
#include "support/editor_fixture.h"
#include "support/temp_files.h"

#include <QAction>

#include <benchmark/benchmark.h>

namespace {

// 16,000 あ; in lines of 38 characters and a CR LF when `lines` is set.
QString worstFile(testing::TempFiles& files, bool lines) {
    QByteArray bytes;
    while (bytes.size() < 32000) {
        bytes += QByteArray("\x82\xA0").repeated(lines ? 38 : 16000);
        if (lines) bytes += "\r\n";
    }
    return files.write(QStringLiteral("worst.txt"), bytes.left(32000));
}

void BM_Open_WorstFile(benchmark::State& state) {
    testing::TempFiles files;
    const QString path = worstFile(files, state.range(0) != 0);
    testing::Editor e;
    frmMain& w = e.start();
    for (auto _ : state) {
        e.services.fileDialogAnswers << path;
        w.mnuFOpen0->trigger();
    }
    if (w.currentView()->textLength() < 16000) state.SkipWithError("the file was not loaded");
}

void BM_Open_WorstFile_PassPerCharacter(benchmark::State& state) {
    testing::TempFiles files;
    const QString path = worstFile(files, true);
    testing::Editor e;
    frmMain& w = e.start();
    for (auto _ : state) {
        QByteArray buffer;
        const qint64 n = e.services.fileLength(path).value_or(0);
        int failure = platform::kReadPastEnd;
        for (qint64 k = -1; failure == platform::kReadPastEnd; ++k) {
            auto file = e.services.openForRead(path);
            failure = file->readChars(k < 0 ? n : n - k, buffer);
            w.currentView()->setText(platform::fromCodePage(buffer));
        }
    }
}

BENCHMARK(BM_Open_WorstFile)->Unit(benchmark::kMillisecond)->ArgName("lines")->Arg(1)->Arg(0);
BENCHMARK(BM_Open_WorstFile_PassPerCharacter)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
