// A file that someone else writes between the editor's size check and its
// read: the editor shows either the file as it read it, whole, or keeps the
// document it showed and says the file could not be read.

#include "support/editor_fixture.h"
#include "support/temp_files.h"

#include <QDir>
#include <QtTest>

using testing::Editor;
using testing::TempFiles;

class TestOpenRaces : public QObject {
    Q_OBJECT
private slots:
    // clang-format off
    void aFileThatChangesBeforeTheRead_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("loaded");  // empty: nothing loads
        QTest::newRow("removed") << "remove" << "";
        QTest::newRow("replaced by a folder") << "folder" << "";
        QTest::newRow("shrunk") << "shrink" << "\u65E5";
        QTest::newRow("grown") << "grow" << "\u65E5\u672C\u8A9E\r\nmore";
    }
    // clang-format on
    void aFileThatChangesBeforeTheRead() {
        QFETCH(QString, change);
        QFETCH(QString, loaded);
        TempFiles files;
        const QString shown = files.write(QStringLiteral("shown.txt"), "shown");
        const QString path = files.write(QStringLiteral("a.txt"), "\x93\xFA\x96\x7B\x8C\xEA");  // 日本語
        Editor e;
        e.start();
        e.openFromMenu(shown);
        e.services.beforeRead = [&](const QString& p) {
            QFile::remove(p);
            if (change == QLatin1String("folder")) QDir().mkdir(p);
            if (change == QLatin1String("shrink")) files.write(QStringLiteral("a.txt"), "\x93\xFA");
            if (change == QLatin1String("grow"))
                files.write(QStringLiteral("a.txt"), "\x93\xFA\x96\x7B\x8C\xEA\r\nmore");
        };
        e.openFromMenu(path);

        if (!loaded.isEmpty()) {
            QVERIFY(e.services.messages.isEmpty());  // what was read is the file, whole
            e.expectLoaded(path, QStringLiteral("a.txt"), loaded);
        } else {
            QCOMPARE(e.services.messages.size(), 1);
            QCOMPARE(e.services.messages[0].prompt, QStringLiteral("不正なファイルです｡"));
            e.expectLoaded(shown, QStringLiteral("shown.txt"), QStringLiteral("shown"));
        }
    }
};

QTEST_MAIN(TestOpenRaces)
#include "test_open_races.moc"
