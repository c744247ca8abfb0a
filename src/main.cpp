// Builds the platform services and the editor window, and runs.

#include "app/main_window.h"
#include "platform/qt_services.h"
#include "platform/quit_signals.h"
#include "version.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tamayura"));
    QApplication::setApplicationVersion(QString::fromLatin1(kVersionText));

    // Qt's own buttons and dialogs speak Japanese like the rest of the editor.
    QTranslator qtTranslator;
    if (qtTranslator.load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTranslator);

    platform::QtServices services;
    app::MainWindow window(services);
    platform::QuitSignals quitSignals;
    QObject::connect(&quitSignals, &platform::QuitSignals::received, &window, &app::MainWindow::endOnSignal);
    window.start();
    window.show();
    window.currentView()->setFocus();
    return app.exec();
}
