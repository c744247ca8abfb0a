// What `cmake --install` lays out: the program, its sounds and readme where the
// installed program looks for them, and desktop files that their validators accept.

#include "platform/qt_services.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Runs a command; its exit code, with its output kept for the failure message.
int run(const QString& program, const QStringList& args, QString* output = nullptr) {
    QProcess p;
    // Error text goes into the same string as normal output, so a failure message needs only one
    // buffer.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    // False after 60 seconds, but also when the program cannot be started; either way the result
    // is -1, which no caller takes for success, and output keeps its earlier value.
    if (!p.waitForFinished(60000)) return -1;
    if (output) *output = QString::fromLocal8Bit(p.readAll());
    // After a crash exitCode() means nothing, so it becomes -1 too.
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

}  // namespace

// The slots share one installed tree under prefix_: Qt Test runs initTestCase first and skips the
// others if it fails. The folder goes away with the object.
class TestInstall : public QObject {
    Q_OBJECT
    QTemporaryDir prefix_;

private slots:
    void initTestCase() {
        // The folder holding the built program is taken as the build tree, so the program must lie
        // at its top.
        const QString build = QFileInfo(QStringLiteral(TAMAYURA_EXE)).absolutePath();
        QString out;
        // The prefix given here overrides the configured one and keeps the install out of system
        // folders.
        QCOMPARE(run(QStringLiteral("cmake"), {"--install", build, "--prefix", prefix_.path()}, &out), 0);
    }

    void filesAreWhereTheInstalledProgramLooks_data() {
        QTest::addColumn<QString>("file");
        QTest::newRow("program") << "bin/tamayura";
        QTest::newRow("baang") << "share/tamayura/baang.wav";
        QTest::newRow("kasha") << "share/tamayura/kasha.wav";
        QTest::newRow("chara") << "share/tamayura/chara.wav";
        QTest::newRow("readme") << "share/tamayura/tamayura.html";
        QTest::newRow("desktop entry") << "share/applications/org.kazahanasoft.Tamayura.desktop";
        QTest::newRow("metainfo") << "share/metainfo/org.kazahanasoft.Tamayura.metainfo.xml";
        QTest::newRow("icon 16") << "share/icons/hicolor/16x16/apps/org.kazahanasoft.Tamayura.png";
        QTest::newRow("icon 48") << "share/icons/hicolor/48x48/apps/org.kazahanasoft.Tamayura.png";
    }
    void filesAreWhereTheInstalledProgramLooks() {
        QFETCH(QString, file);
        QVERIFY2(QFileInfo::exists(prefix_.filePath(file)), qPrintable(file));
    }

    void theInstalledProgramFindsItsSounds() {
        // For a prefix /tmp/x, /tmp/x/bin must lead to /tmp/x/share/tamayura, the folder the rows
        // above check.
        QCOMPARE(platform::programFilesDirectory(prefix_.filePath(QStringLiteral("bin"))),
                 prefix_.filePath(QStringLiteral("share/tamayura")));
    }

    void iconsHaveTheirSizes() {
        for (int size : {16, 32, 48, 64, 128}) {
            // One arg() fills both %1 places: 48 gives 48x48.
            const QImage icon(prefix_.filePath(
                QStringLiteral("share/icons/hicolor/%1x%1/apps/org.kazahanasoft.Tamayura.png").arg(size)));
            // A missing or unreadable icon loads as a null image of size 0x0, so it fails here
            // too.
            QCOMPARE(icon.size(), QSize(size, size));
        }
    }

    void desktopFilesValidate() {
        QString out;
        QVERIFY2(
            run(QStringLiteral("desktop-file-validate"),
                {prefix_.filePath(QStringLiteral("share/applications/org.kazahanasoft.Tamayura.desktop"))}, &out) == 0,
            qPrintable(out));
        // With --no-net the result does not depend on links being reachable.
        QVERIFY2(run(QStringLiteral("appstreamcli"),
                     {"validate", "--no-net",
                      prefix_.filePath(QStringLiteral("share/metainfo/org.kazahanasoft.Tamayura.metainfo.xml"))},
                     &out) == 0,
                 qPrintable(out));
    }
};

// No display is needed: QImage works without a GUI application.
QTEST_GUILESS_MAIN(TestInstall)
#include "test_install.moc"
