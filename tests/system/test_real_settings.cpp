// The editor on the real services: a real settings file in a temporary config
// directory, written by one window and read back by the next.

#include "app/main_window.h"
#include "platform/qt_services.h"
#include "support/private_config.h"

#include <QAction>
#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

class TestRealSettings : public QObject {
    Q_OBJECT
private slots:
    void settingsSurviveARestart() {
        const QString ini = platform::QtServices::settingsFilePath(QStringLiteral("KazahanaSoft"));
        QVERIFY2(ini.startsWith(qEnvironmentVariable("XDG_CONFIG_HOME")), qPrintable(ini));
        QVERIFY(!QFile::exists(ini));
        // The editor looks at the file before QSettings opens it: both mean the same file.
        QCOMPARE(ini, QSettings(QSettings::IniFormat, QSettings::UserScope, "KazahanaSoft", "KazahanaSoft").fileName());

        platform::QtServices services;
        QRect firstPlace;
        {
            app::MainWindow w(services);
            w.start();
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            QTRY_VERIFY(QFile::exists(ini));       // Top and Left are written once the window is drawn
            w.menu().changeModeAction->trigger();  // Card -> Normal
            w.menu().wordWrapAction->trigger();    // wrap on
            QFont f = w.editor()->viewFont();
            f.setPointSizeF(10.5);
            w.editor()->setViewFont(f);
            firstPlace = w.outerGeometryTwips();
            QVERIFY(w.close());
        }

        QSettings stored(ini, QSettings::IniFormat);
        QCOMPARE(stored.value("Tamayura/Mode").toString(), QStringLiteral("2"));
        QCOMPARE(stored.value("Tamayura/UseDefoult").toString(), QStringLiteral("1"));
        QCOMPARE(stored.value("Tamayura/Orikaesi").toString(), QStringLiteral("True"));
        QCOMPARE(stored.value("Tamayura/Font").toString(), QStringLiteral("ＭＳ ゴシック"));
        QCOMPARE(stored.value("Tamayura/FontSize").toString(), QStringLiteral("10.5"));
        QCOMPARE(stored.value("Tamayura/Top").toInt(), firstPlace.top());
        QCOMPARE(stored.value("Tamayura/Left").toInt(), firstPlace.left());
        QVERIFY(!stored.contains("Tamayure/Width"));

        app::MainWindow again(services);
        again.start();
        QCOMPARE(again.effects().mode(), qint16(effects::Normal));
        QVERIFY(again.editor()->wordWrap());
        QCOMPARE(again.editor()->view(1)->font().pointSizeF(), 10.5);
        const int step = qRound(20 * services.twips().perPixelY);
        const int expectedTop = firstPlace.top() + step + firstPlace.height() > services.screenSizeTwips().height()
                                    ? 0
                                    : firstPlace.top() + step;
        QCOMPARE(again.outerGeometryTwips().top(), expectedTop);
    }
};

TAMAYURA_PRIVATE_CONFIG_TEST_MAIN(TestRealSettings)
#include "test_real_settings.moc"
