// Names that are no regular file: a FIFO, a pipe (as a shell's <(...) gives),
// a character or block device, a folder. The editor neither opens nor saves
// them, tells the user at once, and never waits on one. A test that would
// wait is let go by a watchdog after a few seconds, and then fails.

#include "support/editor_fixture.h"
#include "support/fifo_watchdog.h"
#include "support/temp_files.h"

#include <QDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using testing::Editor;
using testing::FifoWatchdog;
using testing::makeFifo;
using testing::TempFiles;
using testing::typeOf;

namespace {

const QString kBadFile = QStringLiteral("不正なファイルです｡");

// QDir::System brings device nodes into the listing, but character devices too, so typeOf picks
// out the block ones. Returns an empty string when there is none, which the caller turns into a
// skip.
QString firstBlockDevice() {
    for (const QFileInfo& entry : QDir(QStringLiteral("/dev")).entryInfoList(QDir::System | QDir::NoDotAndDotDot))
        if (typeOf(entry.filePath()) == S_IFBLK) return entry.filePath();
    return QString();
}

// A pipe holding some text, its write end closed, known by its /dev/fd name.
class FilledPipe {
public:
    // If pipe() or the write fails, read_ is -1, so path() is empty and the destructor closes
    // nothing.
    FilledPipe() {
        int fds[2];
        if (::pipe(fds) != 0) return;
        read_ = fds[0];
        // Four bytes fit in the pipe's buffer, so this write returns although nobody reads yet.
        const bool written = ::write(fds[1], "text", 4) == 4;
        ::close(fds[1]);
        if (!written) {
            ::close(read_);
            read_ = -1;
        }
    }
    ~FilledPipe() {
        if (read_ >= 0) ::close(read_);
    }
    // A copy would close the same descriptor a second time.
    FilledPipe(const FilledPipe&) = delete;
    FilledPipe& operator=(const FilledPipe&) = delete;
    // The name refers to a descriptor of this process, so it works only while this object lives:
    // descriptor 5 gives "/dev/fd/5".
    QString path() const { return read_ >= 0 ? QStringLiteral("/dev/fd/%1").arg(read_) : QString(); }

private:
    int read_ = -1;
};

}  // namespace

class TestSpecialFiles : public QObject {
    Q_OBJECT
private slots:
    void openFromTheCommandLineRefuses_data() {
        // Either a keyword that the test turns into a path, or, for /dev/null and /dev/zero, the
        // path itself.
        QTest::addColumn<QString>("kind");
        QTest::newRow("FIFO") << "fifo";
        QTest::newRow("FIFO put in the file's place after its size check") << "swapped fifo";
        QTest::newRow("pipe") << "pipe";
        QTest::newRow("/dev/null") << "/dev/null";
        QTest::newRow("/dev/zero") << "/dev/zero";
        QTest::newRow("block device") << "block";
        QTest::newRow("folder") << "folder";
    }
    void openFromTheCommandLineRefuses() {
        QFETCH(QString, kind);
        TempFiles files;
        FilledPipe pipe;
        Editor e;
        QString path = kind;
        std::optional<FifoWatchdog> watchdog;
        if (kind == QLatin1String("fifo")) {
            path = files.path(QStringLiteral("fifo"));
            QVERIFY(makeFifo(path));
        } else if (kind == QLatin1String("swapped fifo")) {
            path = files.write(QStringLiteral("a.txt"), "text");
            // The path starts as a regular file, so a check of its type made before this hook runs
            // finds nothing wrong. The file is removed first because a FIFO cannot be made under a
            // name that exists.
            e.services.beforeRead = [](const QString& p) { QFile::remove(p), makeFifo(p); };
        } else if (kind == QLatin1String("pipe")) {
            path = pipe.path();
            QVERIFY(!path.isEmpty());
        } else if (kind == QLatin1String("block")) {
            path = firstBlockDevice();
            if (path.isEmpty()) QSKIP("no block device in /dev here");
        } else if (kind == QLatin1String("folder")) {
            path = files.path(QStringLiteral("folder"));
            QVERIFY(QDir().mkdir(path));
        }
        // Matches both "fifo" and "swapped fifo". It has to be running before start(), since an
        // open that blocks would hold this thread.
        if (kind.endsWith(QLatin1String("fifo"))) watchdog.emplace(path);

        e.services.arguments = path;
        app::MainWindow& w = e.start();

        // Checked first, so that a blocked open is reported as such and not as a wrong message.
        if (watchdog) QVERIFY2(!watchdog->stop(), "the open waited on the FIFO");
        QCOMPARE(e.services.messages.size(), 1);
        QCOMPARE(e.services.messages[0].prompt, kBadFile);
        // Loading /dev/null would leave the view empty too; for that row the status strip check
        // below tells the difference.
        QCOMPARE(w.editor()->view(0)->text(), QString());
        QVERIFY(!w.document().isModified());
        QVERIFY2(!w.statusStrip()->text().contains(path), qPrintable(w.statusStrip()->text()));  // nothing was loaded
        // For the swapped row this also shows that the hook ran: otherwise the path would still be
        // a regular file.
        if (kind.endsWith(QLatin1String("fifo"))) QCOMPARE(typeOf(path), mode_t(S_IFIFO));
    }

    void saveRefuses_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("FIFO") << "fifo";
        QTest::newRow("/dev/null") << "/dev/null";
    }
    void saveRefuses() {
        QFETCH(QString, kind);
        TempFiles files;
        QString path = kind;
        std::optional<FifoWatchdog> watchdog;
        if (kind == QLatin1String("fifo")) {
            path = files.path(QStringLiteral("fifo"));
            QVERIFY(makeFifo(path));
            watchdog.emplace(path);
        }
        // Taken before the save, because a save that replaced the path would leave a regular file
        // there.
        const mode_t type = typeOf(path);
        Editor e;
        app::MainWindow& w = e.start();
        // Typing makes the document modified, so the last check can show that the refused save did
        // not clear that state.
        QTest::keyClicks(w.currentView(), QStringLiteral("words"));
        e.saveAs(path);

        if (watchdog) QVERIFY2(!watchdog->stop(), "the save waited on the FIFO");
        QCOMPARE(e.services.messages.size(), 1);
        QCOMPARE(e.services.messages[0].prompt, QStringLiteral("保存できませんでした。\r\n") + path +
                                                    QStringLiteral("\r\n通常のファイルではありません。"));
        QCOMPARE(typeOf(path), type);  // still what it was, not turned into a file
        QVERIFY(w.document().isModified());
    }
};

QTEST_MAIN(TestSpecialFiles)
#include "test_special_files.moc"
