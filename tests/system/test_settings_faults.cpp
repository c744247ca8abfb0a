// A settings file that is damaged, cut short or unreadable: the editor starts
// with the defaults for whatever it cannot read, and leaves a whole file behind.

#include "app/main_window.h"
#include "platform/qt_services.h"
#include "support/fault_places.h"
#include "support/private_config.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSettings>
#include <QtTest>

#include <optional>

using testing::DacRefused;

namespace {

QByteArray garbage() {
    QRandomGenerator random(20261220);
    QByteArray bytes(4096, Qt::Uninitialized);
    for (char& b : bytes) b = char(random.bounded(256));
    return bytes;
}

}  // namespace

class TestSettingsFaults : public QObject {
    Q_OBJECT
private slots:
    void damagedStore_data() {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<bool>("unreadable");
        QTest::addColumn<int>("mode");  // what the editor starts in
        const QByteArray good("[Tamayura]\r\nMode=2\r\nFont=IPAGothic\r\nFontSize=12\r\n");
        QTest::newRow("cut short in a key") << QByteArray("[Tamayura]\r\nMode=2\r\nFontSi") << false << 2;
        QTest::newRow("cut short in a section") << QByteArray("[Tamay") << false << 1;
        QTest::newRow("binary garbage") << garbage() << false << 1;
        QTest::newRow("garbage after good lines") << good + garbage() << false << 2;
        // The user's own file is made readable again by the first write of the start, so
        // its settings are taken from there on and are not lost.
        QTest::newRow("unreadable") << good << true << 2;
    }
    void damagedStore() {
        QFETCH(QByteArray, stored);
        QFETCH(bool, unreadable);
        QFETCH(int, mode);
        const QString ini = platform::QtServices::settingsFilePath(QStringLiteral("KazahanaSoft"));
        QDir().mkpath(QFileInfo(ini).absolutePath());
        for (const QString& old : QDir(QFileInfo(ini).absolutePath()).entryList(QDir::Files))
            QFile::remove(QFileInfo(ini).absoluteDir().filePath(old));
        {
            QFile f(ini);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(stored);
        }
        if (unreadable) QVERIFY(QFile::setPermissions(ini, {}));

        {
            std::optional<DacRefused> permissionsHold;
            if (unreadable) {
                permissionsHold.emplace();
                if (!permissionsHold->active()) QSKIP("root here cannot give up overriding file permissions");
            }
            platform::QtServices services;
            app::MainWindow w(services);
            w.start();
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            QCOMPARE(int(w.state().mode), mode);
            QVERIFY(w.close());
        }

        // What the close wrote is all there, in a file that reads without error.
        QSettings written(ini, QSettings::IniFormat);
        QCOMPARE(written.status(), QSettings::NoError);
        QCOMPARE(written.value("Tamayura/Mode").toString(), QString::number(mode));
        QCOMPARE(written.value("Tamayura/UseDefoult").toString(), QStringLiteral("1"));
        QCOMPARE(written.value("Tamayura/Orikaesi").toString(), QStringLiteral("False"));
        QVERIFY(!written.value("Tamayura/Font").toString().isEmpty());
        QVERIFY(written.value("Tamayura/FontSize").toDouble() > 0);
        bool top = false, left = false;
        written.value("Tamayura/Top").toString().toInt(&top);
        written.value("Tamayura/Left").toString().toInt(&left);
        QVERIFY(top && left);
    }
};

TAMAYURA_PRIVATE_CONFIG_TEST_MAIN(TestSettingsFaults)
#include "test_settings_faults.moc"
