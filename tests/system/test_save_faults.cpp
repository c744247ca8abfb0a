// Saving where the disk says no: a file system that fills during the save, a
// read-only folder, a read-only file system. Each time the user is told, the
// file on disk is byte for byte what it was, nothing half-written is left
// beside it, and the document keeps its text and stays modified.

#include "support/editor_fixture.h"
#include "support/fault_places.h"

#include <QAction>
#include <QFile>
#include <QtTest>

using namespace testing;

namespace {

const QByteArray kOld("old line\r\n\x93\xFA\x96\x7B\r\n");  // the file as it is on disk
const QString kTyped = QStringLiteral("new words ");

QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

bool writeOld(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(kOld) == kOld.size();
}

}  // namespace

class TestSaveFaults : public QObject {
    Q_OBJECT
private slots:
    void saveFails_data() {
        QTest::addColumn<QString>("place");    // full, read-only fs, read-only folder
        QTest::addColumn<QString>("command");  // overwrite, save as over the file, save as a new file
        for (const char* place : {"full", "read-only fs", "read-only folder"})
            for (const char* command : {"overwrite", "save as over", "save as new"})
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(place, command))) << place << command;
    }
    void saveFails() {
        QFETCH(QString, place);
        QFETCH(QString, command);
        SmallFileSystem fs;
        const bool folder = place == QLatin1String("read-only folder");
        if (!folder && !fs.mounted()) QSKIP(qPrintable(QStringLiteral("needs root to mount a tmpfs: ") + fs.why()));
        // The read-only folder lives on the small file system too when there is one; else in /tmp.
        QTemporaryDir plainDir;
        auto path = [&](const QString& name) { return fs.mounted() ? fs.path(name) : plainDir.filePath(name); };
        const QString file = path(QStringLiteral("a.txt"));
        QVERIFY(writeOld(file));

        Editor e;
        frmMain& w = e.start();
        w.show();
        if (command == QLatin1String("overwrite")) e.openFromMenu(file);
        QTest::keyClicks(w.currentView(), kTyped);
        const QString text = w.currentView()->Text();
        QVERIFY(text.startsWith(kTyped));

        const QStringList before = fs.mounted() ? fs.entries() : QDir(plainDir.path()).entryList(QDir::Files);
        if (place == QLatin1String("full")) QVERIFY(fs.fill());
        if (place == QLatin1String("read-only fs")) QVERIFY(fs.makeReadOnly());
        const QString dir = QFileInfo(file).absolutePath();
        if (folder) QVERIFY(QFile::setPermissions(dir, QFile::ReadOwner | QFile::ExeOwner));
        std::optional<DacRefused> permissionsHold;
        if (folder) {
            permissionsHold.emplace();
            if (!permissionsHold->active()) QSKIP("root here cannot give up overriding file permissions");
        }

        const QString target = command == QLatin1String("save as new") ? path(QStringLiteral("new.txt")) : file;
        if (command == QLatin1String("overwrite"))
            w.mnuFUwagaki->trigger();
        else
            e.saveAs(target);

        permissionsHold.reset();
        if (folder) QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(e.services.messages.size(), 1);
        QVERIFY2(e.services.messages[0].prompt.startsWith(QStringLiteral("保存できませんでした。\r\n") + target),
                 qPrintable(e.services.messages[0].prompt));
        QCOMPARE(contents(file), kOld);
        QStringList after = fs.mounted() ? fs.entries() : QDir(plainDir.path()).entryList(QDir::Files);
        after.removeAll(QStringLiteral("filler"));
        QCOMPARE(after, before);  // no new file, no temporary one left behind
        QCOMPARE(w.currentView()->Text(), text);
        QCOMPARE(w.state.modified, qint16(1));
        QVERIFY(w.windowTitle().startsWith(QLatin1Char('*')));
    }
};

QTEST_MAIN(TestSaveFaults)
#include "test_save_faults.moc"
