// The folder of emergency copies is the user's alone: one that another user owns or
// may write to, or a link to elsewhere, is not used (and nothing is changed through
// it); nothing planted in it is written through or waited on, nor offered; a lock
// left by an ended editor goes; a read-only folder still gives its copy back.

#include "platform/recovery_files.h"
#include "support/fault_places.h"
#include "support/temp_files.h"

#include <QtTest>

#include <atomic>
#include <thread>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

using platform::RecoveryFiles;
using testing::TempFiles;

namespace {

constexpr uid_t kSomeoneElse = 65534;  // nobody

mode_t modeOf(const QString& path) {
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : mode_t(-1);
}

// A copy left as an ended editor leaves it: written, its lock let go.
QString leaveCopy(const QString& folder, const QString& text) {
    RecoveryFiles files(folder);
    const QString why = files.write(platform::encodeRecovery(
        {QString(), QStringLiteral("名称未定"), QStringLiteral("\r\n"), text, QDateTime::currentDateTimeUtc()}));
    return why.isEmpty() ? files.file() : QString();
}

// Runs `work` on a thread of its own; false when it has not ended within five seconds
// (the thread is then left to hang, and the test fails).
template <typename Work>
bool endsSoon(Work work) {
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread([work, done] {
        work();
        *done = true;
    }).detach();
    for (int i = 0; i < 500 && !*done; ++i) QThread::msleep(10);
    return *done;
}

}  // namespace

class TestRecoveryFiles : public QObject {
    Q_OBJECT
private slots:
    void aFolderOthersMayReachIsNotUsed_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("usable");
        QTest::newRow("a link to a shared folder") << "link" << false;
        QTest::newRow("a file in its place") << "file" << false;
        QTest::newRow("another user's") << "theirs" << false;
        QTest::newRow("ours, open to others: closed to them") << "open" << true;
    }
    void aFolderOthersMayReachIsNotUsed() {
        QFETCH(QString, kind);
        QFETCH(bool, usable);
        TempFiles place;
        const QString folder = place.path(QStringLiteral("tamayura"));
        const QString shared = place.path(QStringLiteral("shared"));
        QVERIFY(QDir().mkdir(shared));
        QVERIFY(::chmod(QFile::encodeName(shared).constData(), 01777) == 0);
        if (kind == QLatin1String("link")) {
            QVERIFY(QFile::link(shared, folder));
        } else if (kind == QLatin1String("file")) {
            place.write(QStringLiteral("tamayura"), "not a folder");
        } else {
            QVERIFY(QDir().mkdir(folder));
            QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0777) == 0);
            if (kind == QLatin1String("theirs")) {
                if (!testing::runningAsRoot()) QSKIP("only root can give a folder to another user");
                QVERIFY(::chown(QFile::encodeName(folder).constData(), kSomeoneElse, kSomeoneElse) == 0);
            }
        }
        // A copy another editor seemed to leave there is not offered either.
        if (kind != QLatin1String("file")) {
            QFile planted((kind == QLatin1String("link") ? shared : folder) + QStringLiteral("/1-a.txt"));
            QVERIFY(planted.open(QIODevice::WriteOnly));
            planted.write(platform::encodeRecovery({QString(), QStringLiteral("名称未定"), QStringLiteral("\r\n"),
                                                    QStringLiteral("planted"), QDateTime::currentDateTimeUtc()}));
        }

        RecoveryFiles files(folder);
        QCOMPARE(files.takeNewestOrphan().has_value(), usable);
        const QString why = files.write("text");
        QVERIFY2(why.isEmpty() == usable, qPrintable(why));
        QCOMPARE(modeOf(shared), mode_t(01777));  // nothing is changed through a link
        if (usable) QCOMPARE(modeOf(folder), mode_t(0700));
        if (kind == QLatin1String("link"))
            QCOMPARE(QDir(shared).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("1-a.txt")});
    }

    // The names a copy was once written under, planted beforehand as a link to another
    // file or as a FIFO: written neither through nor into, and never waited on.
    void plantedNamesAreNeitherWrittenThroughNorWaitedOn_data() {
        QTest::addColumn<QString>("planted");
        QTest::newRow("a link") << "link";
        QTest::newRow("a FIFO") << "fifo";
    }
    void plantedNamesAreNeitherWrittenThroughNorWaitedOn() {
        QFETCH(QString, planted);
        TempFiles place;
        const QString folder = place.path(QStringLiteral("tamayura"));
        QVERIFY(QDir().mkdir(folder));
        const QString victim = place.write(QStringLiteral("victim"), "theirs");
        auto files = std::make_shared<RecoveryFiles>(folder);
        const QByteArray name = QFile::encodeName(files->file() + QStringLiteral(".new"));
        if (planted == QLatin1String("link"))
            QVERIFY(::symlink(QFile::encodeName(victim).constData(), name.constData()) == 0);
        else
            QVERIFY(::mkfifo(name.constData(), 0666) == 0);
        auto why = std::make_shared<QString>(QStringLiteral("not done"));
        QVERIFY2(endsSoon([files, why] { *why = files->write("text"); }), "the copy waits on a FIFO");
        QVERIFY2(why->isEmpty(), qPrintable(*why));
        QCOMPARE(place.read(QStringLiteral("victim")), QByteArray("theirs"));
        QFile copy(files->file());
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), QByteArray("text"));
    }

    // Only a regular file of the user's is read as a copy: not one of another user's,
    // not a link to one elsewhere, not a FIFO (which would hold the start).
    void onlyTheUsersOwnCopiesAreOffered_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("another user's copy") << "theirs";
        QTest::newRow("a link to a copy") << "link";
        QTest::newRow("a FIFO") << "fifo";
    }
    void onlyTheUsersOwnCopiesAreOffered() {
        QFETCH(QString, kind);
        TempFiles place;
        const QString folder = place.path(QStringLiteral("tamayura"));
        const QString left = leaveCopy(folder, QStringLiteral("left"));
        QVERIFY(!left.isEmpty());
        const QByteArray name = QFile::encodeName(left);
        if (kind == QLatin1String("theirs")) {
            if (!testing::runningAsRoot()) QSKIP("only root can give a file to another user");
            QVERIFY(::chown(name.constData(), kSomeoneElse, kSomeoneElse) == 0);
        } else {
            const QString elsewhere = place.path(QStringLiteral("elsewhere.txt"));
            QVERIFY(QFile::rename(left, elsewhere));
            if (kind == QLatin1String("link"))
                QVERIFY(::symlink(QFile::encodeName(elsewhere).constData(), name.constData()) == 0);
            else
                QVERIFY(::mkfifo(name.constData(), 0600) == 0);
        }
        auto files = std::make_shared<RecoveryFiles>(folder);
        auto offered = std::make_shared<bool>(true);
        QVERIFY2(endsSoon([files, offered] { *offered = files->takeNewestOrphan().has_value(); }),
                 "the start waits on a FIFO");
        QVERIFY(!*offered);
    }

    // A lock whose copy is gone and whose editor has ended goes at the next start; one
    // held by a running editor stays, and so does the lock of a copy left to offer.
    void staleLocksGo() {
        TempFiles place;
        const QString folder = place.path(QStringLiteral("tamayura"));
        const QString left = leaveCopy(folder, QStringLiteral("left"));
        QVERIFY(!left.isEmpty());
        const QString leftLock = left.chopped(4) + QStringLiteral(".lock");
        QVERIFY(QFile::exists(leftLock));
        const QString stale = place.write(QStringLiteral("tamayura/1-dead.lock"), QByteArray());
        QVERIFY(::chmod(QFile::encodeName(stale).constData(), 0600) == 0);
        RecoveryFiles running(folder);
        QVERIFY(running.prepare().isEmpty());  // its lock, no copy yet
        const QString runningLock = running.file().chopped(4) + QStringLiteral(".lock");
        QVERIFY(QFile::exists(runningLock));

        RecoveryFiles starting(folder);
        const std::optional<RecoveryFiles::Orphan> orphan = starting.takeNewestOrphan();
        QVERIFY(orphan);
        QCOMPARE(orphan->document.text, QStringLiteral("left"));
        QVERIFY(!QFile::exists(stale));
        QVERIFY(QFile::exists(runningLock));
        QVERIFY(QFile::exists(leftLock));
    }

    // A folder on a file system gone read-only still gives its copy back; on a full one
    // the copy that cannot be written says why.
    void aReadOnlyFolderStillOffersItsCopy() {
        testing::SmallFileSystem disk;
        if (!disk.mounted()) QSKIP(qPrintable(disk.why()));
        const QString folder = disk.path(QStringLiteral("tamayura"));
        QVERIFY(!leaveCopy(folder, QStringLiteral("left")).isEmpty());
        QVERIFY(disk.makeReadOnly());
        RecoveryFiles files(folder);
        const std::optional<RecoveryFiles::Orphan> orphan = files.takeNewestOrphan();
        QVERIFY(orphan);
        QCOMPARE(orphan->document.text, QStringLiteral("left"));
        QVERIFY(!files.write("more").isEmpty());
    }
    void aFullFolderSaysSo() {
        testing::SmallFileSystem disk;
        if (!disk.mounted()) QSKIP(qPrintable(disk.why()));
        RecoveryFiles files(disk.path(QStringLiteral("tamayura")));
        QVERIFY(files.prepare().isEmpty());
        QVERIFY(disk.fill());
        QCOMPARE(files.write(QByteArray(16384, 'x')), QStringLiteral("ディスクがいっぱいです。"));
    }
};

QTEST_GUILESS_MAIN(TestRecoveryFiles)
#include "test_recovery_files.moc"
