// The yardstick for the editor's start and memory: a bare Qt 6 window with one
// plain-text view and a menu bar with Japanese captions, nothing else; with FILE,
// the view shows that file, read as CP932 (iconv), as the editor reads its files.
// Built by scripts/bench with g++ against Qt6Widgets.
//   bare_window [FILE]

#include <QApplication>
#include <QFile>
#include <QMainWindow>
#include <QMenuBar>
#include <QPlainTextEdit>

#include <iconv.h>

#include <string>

namespace {

QString fromCp932(QByteArray in) {
    iconv_t cd = iconv_open("UTF-8", "CP932");
    std::string out(size_t(in.size()) * 4 + 16, '\0');
    char* src = in.data();
    size_t srcLeft = size_t(in.size()), dstLeft = out.size();
    char* dst = out.data();
    iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    iconv_close(cd);
    out.resize(out.size() - dstLeft);
    return QString::fromUtf8(out.data(), qsizetype(out.size()));
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("名称未定  Bare"));
    for (const char* menu : {"ファイル", "編集", "表示"}) {
        QMenu* m = window.menuBar()->addMenu(QString::fromUtf8(menu));
        m->addAction(QStringLiteral("新規作成"));
        m->addAction(QStringLiteral("終了"));
    }
    auto* view = new QPlainTextEdit;
    if (argc > 1) {
        QFile file(QString::fromLocal8Bit(argv[1]));
        if (file.open(QIODevice::ReadOnly)) view->setPlainText(fromCp932(file.readAll()));
    }
    window.setCentralWidget(view);
    window.resize(368, 323);  // the editor's first-start size
    window.show();
    view->setFocus();
    return app.exec();
}
