// Saving where the disk says no: a file system that fills during the save, a
// read-only folder, a read-only file system. Each time the user is told, the
// file on disk is byte for byte what it was, nothing half-written is left
// beside it, and the document keeps its text and stays modified.
// And saving where a new file in the old one's place would lose something: a
// read-only folder, a second hard link, another owner or group, a symbolic
// link. There the file itself gets the new text and keeps all of that.
// And saving while another program swaps the file, and under the longest name allowed.

#include "documents/document_file.h"
#include "platform/file_access.h"
#include "support/editor_fixture.h"
#include "support/fault_places.h"

#include <QAction>
#include <QDateTime>
#include <QDirIterator>
#include <QFile>
#include <QtTest>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

using namespace testing;

namespace {

// Exactly one page of the small file system: on a full disk, any longer text
// needs space there is none of, also when written over the old bytes.
const QByteArray kOld = [] {
    QByteArray bytes("old line\r\n\x93\xFA\x96\x7B\r\n");       // 16 bytes
    while (bytes.size() < 4096) bytes += "old text line.\r\n";  // 16 bytes each
    return bytes;
}();
const QString kTyped = QStringLiteral("new words ");

QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

bool writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

bool writeOld(const QString& path) { return writeBytes(path, kOld); }

struct stat statOf(const QString& path) {
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st;
}

// Every name under the folder, its subfolders' too.
QStringList allEntries(const QString& dir) {
    QStringList names;
    QDirIterator it(dir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) names << QDir(dir).relativeFilePath(it.next());
    names.sort();
    return names;
}

// While alive, no file of this process may grow past `bytes`; a write that would
// fails with EFBIG instead of ending the process with SIGXFSZ.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &old_);
        struct rlimit limit = old_;
        limit.rlim_cur = bytes;
        active_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    bool active() const { return active_; }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    struct rlimit old_ {};
    void (*oldHandler_)(int) = SIG_DFL;
    bool active_ = false;
};

// While alive, the save's look at the file and its write have `between` run between them.
class BetweenLookAndWrite {
public:
    explicit BetweenLookAndWrite(std::function<void()> between) {
        platform::files::beforeOpeningOrReplacing = std::move(between);
    }
    ~BetweenLookAndWrite() { platform::files::beforeOpeningOrReplacing = nullptr; }
    BetweenLookAndWrite(const BetweenLookAndWrite&) = delete;
    BetweenLookAndWrite& operator=(const BetweenLookAndWrite&) = delete;
};

QStringList hiddenEntries(const QString& dir) {
    return QDir(dir).entryList(QStringList{QStringLiteral(".*")}, QDir::Files | QDir::Hidden | QDir::System);
}

}  // namespace

class TestSaveFaults : public QObject {
    Q_OBJECT
private slots:
    void saveFails_data() {
        QTest::addColumn<QString>("place");    // full, read-only fs, read-only folder
        QTest::addColumn<QString>("command");  // overwrite, save as over the file, save as a new file
        auto row = [](const char* place, const char* command) {
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(place, command))) << place << command;
        };
        for (const char* place : {"full", "read-only fs"})
            for (const char* command : {"overwrite", "save as over", "save as new"}) row(place, command);
        // A new name needs the folder (an existing file does not: see below).
        row("read-only folder", "save as new");
        // Written in place, and the longer text does not fit.
        row("full, read-only folder", "overwrite");
    }
    void saveFails() {
        QFETCH(QString, place);
        QFETCH(QString, command);
        SmallFileSystem fs;
        const bool folder = place.endsWith(QLatin1String("read-only folder"));
        if (place != QLatin1String("read-only folder") && !fs.mounted())
            QSKIP(qPrintable(QStringLiteral("needs root to mount a tmpfs: ") + fs.why()));
        // The read-only folder lives on the small file system too when there is one; else in /tmp.
        QTemporaryDir plainDir;
        auto path = [&](const QString& name) { return fs.mounted() ? fs.path(name) : plainDir.filePath(name); };
        const QString file = path(QStringLiteral("a.txt"));
        QVERIFY(writeOld(file));

        Editor e;
        app::MainWindow& w = e.start();
        w.show();
        if (command == QLatin1String("overwrite")) e.openFromMenu(file);
        QTest::keyClicks(w.currentView(), kTyped);
        const QString text = w.currentView()->text();
        QVERIFY(text.startsWith(kTyped));

        const QStringList before = fs.mounted() ? fs.entries() : QDir(plainDir.path()).entryList(QDir::Files);
        if (place.startsWith(QLatin1String("full"))) QVERIFY(fs.fill());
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
            w.menu().saveAction->trigger();
        else
            e.saveAs(target);

        permissionsHold.reset();
        if (folder) QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(e.services.messages.size(), 1);
        QVERIFY2(e.services.messages[0].prompt.startsWith(QStringLiteral("保存できませんでした。\r\n") + target),
                 qPrintable(e.services.messages[0].prompt));
        // The reason, in the user's words: a full disk says so.
        if (place.startsWith(QLatin1String("full")))
            QVERIFY2(e.services.messages[0].prompt.endsWith(QStringLiteral("\r\nディスクがいっぱいです。")),
                     qPrintable(e.services.messages[0].prompt));
        QCOMPARE(contents(file), kOld);
        QStringList after = fs.mounted() ? fs.entries() : QDir(plainDir.path()).entryList(QDir::Files);
        after.removeAll(QStringLiteral("filler"));
        QCOMPARE(after, before);  // no new file, no temporary one left behind
        QCOMPARE(w.currentView()->text(), text);
        QVERIFY(w.document().isModified());
        QVERIFY(w.windowTitle().startsWith(QLatin1Char('*')));
    }

    // A file with nothing else at stake is replaced whole: the new text goes to a new
    // file put in its place, so a reader that has the old one open still reads it all.
    void anOrdinaryFileIsReplacedWhole() {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("a.txt"));
        QVERIFY(writeOld(file));
        Editor e;
        app::MainWindow& w = e.start();
        e.openFromMenu(file);
        QTest::keyClicks(w.currentView(), kTyped);
        const QByteArray expected = documents::encodeDocument(w.currentView()->text(), w.document().lineBreak()).bytes;
        const ino_t before = statOf(file).st_ino;
        const int reader = ::open(QFile::encodeName(file).constData(), O_RDONLY);
        QVERIFY(reader >= 0);

        w.menu().saveAction->trigger();
        QByteArray seen(kOld.size() + 100, '\0');
        const ssize_t got = ::pread(reader, seen.data(), size_t(seen.size()), 0);
        ::close(reader);
        QVERIFY(e.services.messages.isEmpty());
        QCOMPARE(contents(file), expected);
        QCOMPARE(seen.left(int(got)), kOld);
        QVERIFY(statOf(file).st_ino != before);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"a.txt"});
    }

    // A save killed half-way leaves its temporary beside the file: the next save of that
    // file clears it away once it is clearly old, and leaves a young one (another
    // editor's save going on just now) and anything not named as ours alone.
    void aStaleTemporaryOfOursGoesWithTheNextSave() {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("a.txt"));
        QVERIFY(writeOld(file));
        const QString stale = dir.filePath(QStringLiteral(".a.txt.tamayura-save-Ab12Cd"));
        const QString young = dir.filePath(QStringLiteral(".a.txt.tamayura-save-Ef34Gh"));
        const QString other = dir.filePath(QStringLiteral(".b.txt.tamayura-save-Ij56Kl"));
        for (const QString& name : {stale, young, other}) QVERIFY(writeOld(name));
        for (const QString& name : {stale, other}) {
            QFile f(name);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
        }
        Editor e;
        app::MainWindow& w = e.start();
        e.openFromMenu(file);
        QTest::keyClicks(w.currentView(), kTyped);
        w.menu().saveAction->trigger();
        QVERIFY(e.services.messages.isEmpty());
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList({".a.txt.tamayura-save-Ef34Gh", ".b.txt.tamayura-save-Ij56Kl", "a.txt"}));
    }

    // A file written in place (here: it has a second name) whose write fails half-way
    // gets its old bytes back, under both names.
    void aFailedInPlaceWriteIsPutBack() {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("a.txt"));
        const QString second = dir.filePath(QStringLiteral("b.txt"));
        QVERIFY(writeOld(file));
        QVERIFY(::link(QFile::encodeName(file).constData(), QFile::encodeName(second).constData()) == 0);
        Editor e;
        app::MainWindow& w = e.start();
        e.openFromMenu(file);
        // Longer than the file may grow: the write stops after some of the new bytes.
        w.currentView()->replaceSelection(QString(3 * kOld.size(), QLatin1Char('n')));
        {
            const FileSizeLimit limit(rlim_t(kOld.size() + kOld.size() / 2));
            QVERIFY(limit.active());
            w.menu().saveAction->trigger();
        }
        QCOMPARE(e.services.messages.size(), 1);
        QVERIFY2(e.services.messages[0].prompt.startsWith(QStringLiteral("保存できませんでした。\r\n") + file),
                 qPrintable(e.services.messages[0].prompt));
        QCOMPARE(contents(file), kOld);
        QCOMPARE(contents(second), kOld);
        QCOMPARE(statOf(file).st_nlink, nlink_t(2));
        QVERIFY(w.document().isModified());
    }

    // clang-format off
    void saveWritesTheFileItself_data() {
        QTest::addColumn<QString>("place");
        QTest::addColumn<QString>("command");
        QTest::newRow("read-only folder, overwrite") << "read-only folder" << "overwrite";
        QTest::newRow("read-only folder, save as over") << "read-only folder" << "save as over";
        QTest::newRow("second hard link") << "hard link" << "overwrite";
        QTest::newRow("another user's file") << "another owner" << "overwrite";
        QTest::newRow("another group's file") << "another group" << "overwrite";
        QTest::newRow("symlink to a file in a read-only folder") << "symlink" << "overwrite";
    }
    // clang-format on
    void saveWritesTheFileItself() {
        QFETCH(QString, place);
        QFETCH(QString, command);
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("folder"));
        QVERIFY(QDir().mkdir(folder));
        const QString file = folder + QStringLiteral("/a.txt");
        QVERIFY(writeOld(file));
        const QByteArray nativeFile = QFile::encodeName(file);
        QString saved = file;     // the name the editor opens and saves
        QStringList names{file};  // every name that must show the new text
        if (place == QLatin1String("hard link")) {
            names << dir.filePath(QStringLiteral("b.txt"));
            QVERIFY(::link(nativeFile.constData(), QFile::encodeName(names.last()).constData()) == 0);
        }
        if (place == QLatin1String("symlink")) {
            saved = dir.filePath(QStringLiteral("link.txt"));
            QVERIFY(QFile::link(file, saved));
            names << saved;
        }
        if (place == QLatin1String("another owner") || place == QLatin1String("another group")) {
            if (!runningAsRoot()) QSKIP("only root can give a file to another user or group");
            const uid_t owner = place == QLatin1String("another owner") ? 65534 : geteuid();
            QVERIFY(::chown(nativeFile.constData(), owner, 65534) == 0);
            QVERIFY(::chmod(nativeFile.constData(), 0666) == 0);
        }
        const bool lockFolder = place == QLatin1String("read-only folder") || place == QLatin1String("symlink");

        Editor e;
        app::MainWindow& w = e.start();
        w.show();
        if (command == QLatin1String("overwrite")) e.openFromMenu(saved);
        QTest::keyClicks(w.currentView(), kTyped);
        const QByteArray expected = documents::encodeDocument(w.currentView()->text(), w.document().lineBreak()).bytes;
        QVERIFY(expected.startsWith(kTyped.toLatin1()));
        const struct stat before = statOf(file);
        const QStringList entriesBefore = allEntries(dir.path());

        if (lockFolder) QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
        std::optional<DacRefused> permissionsHold;
        if (lockFolder) {
            permissionsHold.emplace();
            if (!permissionsHold->active()) QSKIP("root here cannot give up overriding file permissions");
        }
        if (command == QLatin1String("overwrite"))
            w.menu().saveAction->trigger();
        else
            e.saveAs(saved);
        permissionsHold.reset();
        if (lockFolder) QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        QVERIFY2(e.services.messages.isEmpty(), qPrintable(e.services.messages.value(0).prompt));
        for (const QString& name : names) QCOMPARE(contents(name), expected);
        const struct stat after = statOf(file);
        QCOMPARE(after.st_nlink, before.st_nlink);
        QCOMPARE(after.st_uid, before.st_uid);
        QCOMPARE(after.st_gid, before.st_gid);
        QCOMPARE(after.st_mode, before.st_mode);
        QCOMPARE(QFileInfo(saved).isSymLink(), place == QLatin1String("symlink"));
        QCOMPARE(allEntries(dir.path()), entriesBefore);  // nothing beside it, no temporary left
        QVERIFY(!w.document().isModified());
    }

    // Another program that swaps the file, between the save's look at it and its write, for a
    // link to a file only its owner may read, or for a file of its own, does not get that
    // file written: the save stops, says why, and leaves every file as it was.
    // clang-format off
    void aFileSwappedWhileSavingIsNotWritten_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("swap");
        QTest::addColumn<QString>("command");
        QTest::newRow("in place, for a link") << "in place" << "link" << "overwrite";
        QTest::newRow("in place, for another file") << "in place" << "other" << "overwrite";
        QTest::newRow("replaced whole, for a link") << "whole" << "link" << "overwrite";
        QTest::newRow("replaced whole, for another file") << "whole" << "other" << "overwrite";
        QTest::newRow("save as over it, in place, for a link") << "in place" << "link" << "save as";
    }
    // clang-format on
    void aFileSwappedWhileSavingIsNotWritten() {
        QFETCH(QString, how);
        QFETCH(QString, swap);
        QFETCH(QString, command);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("a.txt"));
        const QString second = dir.filePath(QStringLiteral("b.txt"));  // written in place for its sake
        const QString secret = dir.filePath(QStringLiteral("secret.txt"));
        const QString theirs = dir.filePath(QStringLiteral("theirs.txt"));
        QVERIFY(writeOld(file));
        if (how == QLatin1String("in place"))
            QVERIFY(::link(QFile::encodeName(file).constData(), QFile::encodeName(second).constData()) == 0);
        QVERIFY(writeBytes(secret, "secret\n"));
        QVERIFY(QFile::setPermissions(secret, QFile::ReadOwner | QFile::WriteOwner));
        Editor e;
        app::MainWindow& w = e.start();
        w.show();
        e.openFromMenu(file);
        QTest::keyClicks(w.currentView(), kTyped);

        int swaps = 0;
        const BetweenLookAndWrite between([&] {
            if (swaps++) return;
            const QString made = swap == QLatin1String("link") ? dir.filePath(QStringLiteral("link")) : theirs;
            if (swap == QLatin1String("link"))
                QVERIFY(QFile::link(secret, made));
            else
                QVERIFY(writeBytes(made, "theirs\n"));
            QVERIFY(::rename(QFile::encodeName(made).constData(), QFile::encodeName(file).constData()) == 0);
        });
        if (command == QLatin1String("overwrite"))
            w.menu().saveAction->trigger();
        else
            e.saveAs(file);

        QCOMPARE(swaps, 1);
        QCOMPARE(contents(secret), QByteArray("secret\n"));
        QCOMPARE(statOf(secret).st_mode & 07777, mode_t(0600));
        QCOMPARE(QFileInfo(file).isSymLink(), swap == QLatin1String("link"));
        QCOMPARE(contents(file), swap == QLatin1String("link") ? QByteArray("secret\n") : QByteArray("theirs\n"));
        QCOMPARE(e.services.messages.size(), 1);
        QCOMPARE(e.services.messages[0].prompt,
                 QStringLiteral("保存できませんでした。\r\n") + file +
                     QStringLiteral(
                         "\r\n保存している間に、ファイルがほかのファイルに置き換えられたため、書き込みをやめました。"));
        if (how == QLatin1String("in place")) QCOMPARE(contents(second), kOld);
        QCOMPARE(hiddenEntries(dir.path()), QStringList());  // no temporary left
        QVERIFY(w.document().isModified());
    }

    // A name as long as the file system allows (85 Japanese characters, 255 bytes) is saved as
    // any other. Its save's temporary, named to fit, starts with the name's beginning, and the
    // next save clears away one that a killed save left; one of another long name with the same
    // beginning stays.
    void theLongestNameIsSaved() {
        QTemporaryDir dir;
        const QString stem = QStringLiteral("とても長い名前の文書");  // 10 characters
        QString name;
        while (name.size() < 84) name += stem;
        name.truncate(84);
        const QString file = dir.filePath(name + QStringLiteral("甲"));
        const QString alike = dir.filePath(name + QStringLiteral("乙"));
        QCOMPARE(QFile::encodeName(QFileInfo(file).fileName()).size(), 255);
        QVERIFY(writeOld(file));

        Editor e;
        app::MainWindow& w = e.start();
        e.openFromMenu(file);
        QStringList temporaries;  // as each save had it beside the file
        const auto save = [&](const std::function<void()>& command) {
            const BetweenLookAndWrite between([&] { temporaries << hiddenEntries(dir.path()); });
            command();
        };
        QTest::keyClicks(w.currentView(), kTyped);
        save([&] { w.menu().saveAction->trigger(); });
        QTest::keyClicks(w.currentView(), kTyped);
        save([&] { e.saveAs(alike); });
        QVERIFY2(e.services.messages.isEmpty(), qPrintable(e.services.messages.value(0).prompt));
        QCOMPARE(contents(file), kTyped.toLatin1() + kOld);
        QCOMPARE(contents(alike), (kTyped + kTyped).toLatin1() + kOld);
        QCOMPARE(temporaries.size(), 2);
        QVERIFY2(temporaries[0].startsWith(QLatin1Char('.') + name.left(60)), qPrintable(temporaries[0]));
        QVERIFY(temporaries[0].chopped(6) != temporaries[1].chopped(6));  // each file's own

        // Left by saves that were killed: each named as its file's temporaries are.
        const auto leftBehind = [&](const QString& temporary) {
            const QString path = dir.filePath(temporary.left(temporary.size() - 6) + QStringLiteral("Ab12Cd"));
            QFile f(path);
            const bool made =
                f.open(QIODevice::WriteOnly) && f.write(kOld) == kOld.size() && f.flush() &&
                f.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime);
            return made ? QFileInfo(path).fileName() : QString();
        };
        QVERIFY(!leftBehind(temporaries[0]).isEmpty());
        const QString alikes = leftBehind(temporaries[1]);
        QVERIFY(!alikes.isEmpty());
        e.openFromMenu(file);
        QTest::keyClicks(w.currentView(), kTyped);
        w.menu().saveAction->trigger();
        QVERIFY(e.services.messages.isEmpty());
        QCOMPARE(hiddenEntries(dir.path()), QStringList{alikes});
    }
};

QTEST_MAIN(TestSaveFaults)
#include "test_save_faults.moc"
