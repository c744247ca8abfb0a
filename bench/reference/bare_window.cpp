// The yardstick for the editor's start and memory: a bare Qt 6 window with one
// plain-text view and a menu bar with Japanese captions, nothing else.
// Built by scripts/bench with g++ against Qt6Widgets.

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QPlainTextEdit>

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
    window.setCentralWidget(view);
    window.resize(368, 323);  // the editor's first-start size
    window.show();
    view->setFocus();
    return app.exec();
}
