// A settings file that is damaged, cut short or unreadable: the editor starts
// with the defaults for whatever it cannot read, and leaves a whole file behind.
// One that is no regular file, or far too large to be the editor's: the editor
// starts at once on its defaults and leaves it as it is.

#include "app/main_window.h"
#include "platform/qt_services.h"
#include "support/fault_places.h"
#include "support/fifo_watchdog.h"
#include "support/private_config.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QtTest>

#include <optional>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using testing::DacRefused;
using testing::typeOf;

namespace {

QByteArray garbage() {
    QRandomGenerator random(20261220);
    QByteArray bytes(4096, Qt::Uninitialized);
    for (char& b : bytes) b = char(random.bounded(256));
    return bytes;
}

// The settings file of this test's private configuration, in an empty folder.
QString freshSettingsFile() {
    const QString ini = platform::QtServices::settingsFilePath(QStringLiteral("KazahanaSoft"));
    QDir folder = QFileInfo(ini).absoluteDir();
    folder.removeRecursively();
    QDir().mkpath(folder.path());
    return ini;
}

QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// What the process writes to stderr while alive.
class StderrCapture {
public:
    StderrCapture() {
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        if (file_.open()) ::dup2(file_.handle(), STDERR_FILENO);
    }
    ~StderrCapture() { restore(); }
    QStringList lines() {
        restore();
        file_.seek(0);
        return QString::fromLocal8Bit(file_.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private:
    void restore() {
        if (saved_ < 0) return;
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        saved_ = -1;
    }
    QTemporaryFile file_;
    int saved_ = -1;
};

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
        // The user's own file is made readable again before it is read, so its settings are
        // taken and are not lost.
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
            QCOMPARE(int(w.effects().mode()), mode);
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

    void onlyARegularFileIsReadOrWritten_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("FIFO") << "fifo";
        QTest::newRow("link to a FIFO") << "link to fifo";
        QTest::newRow("link to a character device") << "link to device";
        QTest::newRow("folder") << "folder";
        QTest::newRow("link to nothing") << "dangling link";
        QTest::newRow("20 MB") << "huge";
    }
    void onlyARegularFileIsReadOrWritten() {
        QFETCH(QString, kind);
        const QString ini = freshSettingsFile();
        QTemporaryDir elsewhere;  // what a link names
        const QString target = elsewhere.filePath(QStringLiteral("target"));
        const QString named =
            kind.startsWith(QLatin1String("link")) || kind == QLatin1String("dangling link") ? target : ini;
        if (named != ini) QVERIFY(QFile::link(target, ini));
        std::optional<testing::FifoWatchdog> watchdog;
        QByteArray huge;
        if (kind.endsWith(QLatin1String("fifo"))) {
            QVERIFY(testing::makeFifo(named));
            watchdog.emplace(named);
        } else if (kind == QLatin1String("link to device")) {
            // A device of the test's own: were it written through, only this node would go.
            if (::mknod(QFile::encodeName(named).constData(), S_IFCHR | 0666, makedev(1, 5)) != 0)
                QSKIP("only root can make a device node");
        } else if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkdir(named));
        } else if (kind == QLatin1String("huge")) {
            huge = "[Tamayura]\r\nMode=2\r\n" + QByteArray(20 << 20, 'x');
            QFile f(named);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write(huge) == huge.size());
        }
        const mode_t type = typeOf(named);

        StderrCapture err;
        {
            platform::QtServices services;
            app::MainWindow w(services);
            w.start();
            QCOMPARE(int(w.effects().mode()), 1);  // the defaults
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            w.menu().rememberSizeAction->trigger();
            QVERIFY(w.close());
        }
        const QStringList said = err.lines().filter(QStringLiteral("settings"));

        if (watchdog) QVERIFY2(!watchdog->stop(), "the start waited on the FIFO");
        QCOMPARE(typeOf(named), type);  // still what it was
        if (!huge.isEmpty()) QCOMPARE(contents(named), huge);
        QCOMPARE(QFileInfo(ini).isSymLink(), named != ini);
        // Nothing beside it either: no lock, no temporary, no file where a link pointed to nothing.
        const auto entries = [](const QString& dir) {
            return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden);
        };
        QCOMPARE(entries(QFileInfo(ini).absolutePath()), QStringList{QFileInfo(ini).fileName()});
        const bool targetMade = named != ini && kind != QLatin1String("dangling link");
        QCOMPARE(entries(elsewhere.path()), targetMade ? QStringList{"target"} : QStringList());
        QCOMPARE(said.size(), 1);
        QVERIFY2(said[0].contains(ini), qPrintable(said[0]));
    }

    // A link to a settings file elsewhere (as dotfile managers keep them) is read,
    // written through, and stays a link.
    void aLinkToARegularFileIsFollowed() {
        const QString ini = freshSettingsFile();
        QTemporaryDir elsewhere;
        const QString target = elsewhere.filePath(QStringLiteral("KazahanaSoft.ini"));
        {
            QFile f(target);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("[Tamayura]\r\nMode=2\r\n");
        }
        QVERIFY(QFile::link(target, ini));
        {
            platform::QtServices services;
            app::MainWindow w(services);
            w.start();
            QCOMPARE(int(w.effects().mode()), 2);
            w.menu().changeModeAction->trigger();  // Normal -> Guilty
            QVERIFY(w.close());
        }
        QVERIFY(QFileInfo(ini).isSymLink());
        QCOMPARE(QFileInfo(ini).symLinkTarget(), target);
        QSettings written(target, QSettings::IniFormat);
        QCOMPARE(written.value("Tamayura/Mode").toString(), QStringLiteral("0"));
        QVERIFY(written.contains("Tamayura/Top"));
    }
};

TAMAYURA_PRIVATE_CONFIG_TEST_MAIN(TestSettingsFaults)
#include "test_settings_faults.moc"
