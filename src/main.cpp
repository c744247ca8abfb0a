// Builds the platform services and the editor window, and runs.

#include "app/main_window.h"
#include "platform/qt_services.h"
#include "platform/quit_signals.h"
#include "platform/session_environment.h"
#include "version.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <algorithm>
#include <cstring>
#include <vector>

int main(int argc, char* argv[]) {
    // Qt takes the options it knows (-reverse, -style ...) from anywhere on the command
    // line; what follows "--" is kept from it, so that a file named like one opens.
    std::vector<char*> qtArgs(argv, argv + argc);
    const auto dashes =
        std::find_if(qtArgs.begin() + 1, qtArgs.end(), [](const char* a) { return std::strcmp(a, "--") == 0; });
    const bool afterDashes = dashes != qtArgs.end();
    const std::vector<char*> files(afterDashes ? dashes + 1 : dashes, qtArgs.end());
    int qtArgc = int(dashes - qtArgs.begin());
    qtArgs.resize(size_t(qtArgc));

    // The platform the user names wins; otherwise the one the editor is exact on.
    const bool platformNamed = !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") ||
                               std::any_of(qtArgs.begin() + 1, qtArgs.end(), [](const char* a) {
                                   return std::strcmp(a, "-platform") == 0 || std::strcmp(a, "--platform") == 0;
                               });
    static char platformOption[] = "-platform";
    QByteArray platformName = platform::preferredPlatform(qgetenv("DISPLAY"), qgetenv("WAYLAND_DISPLAY"));
    if (!platformNamed && !platformName.isEmpty()) {
        qtArgs.insert(qtArgs.begin() + 1, {platformOption, platformName.data()});
        qtArgc += 2;
    }
    qtArgs.push_back(nullptr);
    platform::keepToFoundSessionBus();
    // A dialog asked for its frame before its first show gets a native window; without
    // this, every control of the main window would get an X window of its own with it.
    QApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);

    QApplication app(qtArgc, qtArgs.data());
    QApplication::setApplicationName(QStringLiteral("Tamayura"));
    // The launcher's entry: the Wayland app id, and what desktops match the window by.
    QApplication::setDesktopFileName(QStringLiteral("org.kazahanasoft.Tamayura"));
    QApplication::setApplicationVersion(QString::fromLatin1(kVersionText));

    // Qt's own buttons and dialogs speak Japanese like the rest of the editor.
    QTranslator qtTranslator;
    if (qtTranslator.load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTranslator);

    QList<QByteArray> arguments;
    for (int i = 1; i < qtArgc; ++i) arguments << QByteArray(qtArgs[size_t(i)]);
    for (const char* file : files) arguments << QByteArray(file);
    platform::QtServices services(arguments, afterDashes);
    app::MainWindow window(services);
    platform::QuitSignals quitSignals;
    QObject::connect(&quitSignals, &platform::QuitSignals::received, &window, &app::MainWindow::endOnSignal);
    if (!window.start()) return 0;  // the session ended during start-up; a copy left stays
    window.show();
    window.currentView()->setFocus();
    return app.exec();
}
