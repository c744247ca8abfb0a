// The Debian package as `scripts/package` makes it: lintian finds no error or
// warning, Debian's documents are in it, its program is stripped, apt would install
// it, and the program unpacked from it starts.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

struct Result {
    int code = -1;
    QString output;
};

// Runs a command to its end; its exit code (-1 when it crashed or took too long)
// and its output, both channels, for the failure messages.
Result run(const QString& program, const QStringList& args, int timeoutMs = 120000) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    Result r;
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        r.output = QString::fromLocal8Bit(p.readAll()) + QStringLiteral("\n(did not finish)");
        return r;
    }
    r.output = QString::fromLocal8Bit(p.readAll());
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return r;
}

QString describe(const QString& program, const QStringList& args, const Result& r) {
    return QStringLiteral("%1 %2 -> %3\n%4").arg(program, args.join(QLatin1Char(' '))).arg(r.code).arg(r.output);
}

}  // namespace

class TestPackage : public QObject {
    Q_OBJECT
    QTemporaryDir work_;
    QString deb_;
    QString unpacked_;

    // Runs a command that must succeed; its output.
    QString must(const QString& program, const QStringList& args) {
        const Result r = run(program, args);
        if (r.code != 0) QTest::qFail(qPrintable(describe(program, args, r)), __FILE__, __LINE__);
        return r.output;
    }

private slots:
    void initTestCase() {
        QVERIFY(work_.isValid());
        // The package of the tree this test was built in, made in a folder of its
        // own so that nothing of the build tree is touched.
        const QString build = QFileInfo(QStringLiteral(TAMAYURA_EXE)).absolutePath();
        const QString out = work_.filePath(QStringLiteral("out"));
        const QStringList args{"-G", "DEB", "--config", build + "/CPackConfig.cmake", "-B", out};
        const Result r = run(QStringLiteral("cpack"), args);
        QVERIFY2(r.code == 0, qPrintable(describe("cpack", args, r)));
        const QStringList debs = QDir(out).entryList({QStringLiteral("tamayura_*.deb")}, QDir::Files);
        QVERIFY2(debs.size() == 1, qPrintable(debs.join(QLatin1Char(' ')) + QStringLiteral("\n") + r.output));
        deb_ = QDir(out).filePath(debs.first());

        unpacked_ = work_.filePath(QStringLiteral("root"));
        const Result x = run(QStringLiteral("dpkg-deb"), {"-x", deb_, unpacked_});
        QVERIFY2(x.code == 0, qPrintable(x.output));
    }

    void lintianFindsNoErrorOrWarning() {
        // Info tags are shown on failure but do not fail the test.
        const QStringList args{"--fail-on", "error,warning", "--display-info", deb_};
        const Result r = run(QStringLiteral("lintian"), args);
        QVERIFY2(r.code == 0, qPrintable(describe("lintian", args, r)));
    }

    void holdsDebiansDocuments_data() {
        QTest::addColumn<QString>("file");
        QTest::newRow("copyright") << "usr/share/doc/tamayura/copyright";
        QTest::newRow("changelog") << "usr/share/doc/tamayura/changelog.gz";
        QTest::newRow("manual page") << "usr/share/man/man1/tamayura.1.gz";
    }
    void holdsDebiansDocuments() {
        QFETCH(QString, file);
        QFile f(QDir(unpacked_).filePath(file));
        QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(file));
        QVERIFY2(f.size() > 0, qPrintable(file));
    }

    void changelogNamesThePackagesVersion() {
        // The changelog is written by hand: a new version without its entry is a fault.
        const QString version = must(QStringLiteral("dpkg-deb"), {"-f", deb_, "Version"}).trimmed();
        const QString changelog =
            must(QStringLiteral("gzip"),
                 {"-dc", QDir(unpacked_).filePath(QStringLiteral("usr/share/doc/tamayura/changelog.gz"))});
        const QRegularExpressionMatch top =
            QRegularExpression(QStringLiteral("^tamayura \\(([^)]+)\\)")).match(changelog);
        QVERIFY2(top.hasMatch(), qPrintable(changelog.left(200)));
        QCOMPARE(top.captured(1), version);
    }

    void programIsStripped() {
        const QString program = QDir(unpacked_).filePath(QStringLiteral("usr/bin/tamayura"));
        const QString sections = must(QStringLiteral("readelf"), {"-S", "--wide", program});
        QVERIFY2(sections.contains(QStringLiteral(".text")), qPrintable(sections));
        for (const char* debug : {".symtab", ".debug_info", ".debug_line", ".comment"})
            QVERIFY2(!sections.contains(QLatin1String(debug)), debug);
    }

    void aptWouldInstallIt() {
        // A simulation: it needs no root and leaves the system as it is, yet fails on a
        // dependency that nothing satisfies.
        const QStringList args{"install", "--simulate", "--no-install-recommends", deb_};
        const Result r = run(QStringLiteral("apt-get"), args);
        QVERIFY2(r.code == 0, qPrintable(describe("apt-get", args, r)));
        QVERIFY2(r.output.contains(QStringLiteral("Inst tamayura")) ||
                     r.output.contains(QStringLiteral("tamayura is already the newest version")),
                 qPrintable(r.output));
    }

    void unpackedProgramStarts() {
        // The program as installed, run from the unpacked tree: it is up when it has
        // placed its window and stored the place, which start-up does before the
        // window is shown.
        QTemporaryDir config, state;  // a copy left in the user's state would be offered first
        QVERIFY(config.isValid() && state.isValid());
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        env.insert(QStringLiteral("XDG_STATE_HOME"), state.path());
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QDir(unpacked_).filePath(QStringLiteral("usr/bin/tamayura")), {QStringLiteral("-n")});
        QVERIFY2(p.waitForStarted(), qPrintable(p.errorString()));
        const QString ini = config.filePath(QStringLiteral("KazahanaSoft/KazahanaSoft.ini"));
        auto stored = [&] {
            QFile f(ini);
            return f.open(QIODevice::ReadOnly) && f.readAll().contains("Top=");
        };
        QTRY_VERIFY_WITH_TIMEOUT(stored() || p.state() == QProcess::NotRunning, 20000);
        const bool running = p.state() == QProcess::Running;
        p.kill();
        p.waitForFinished();
        QVERIFY2(running, qPrintable(QString::fromLocal8Bit(p.readAll())));
        QVERIFY(stored());
    }
};

QTEST_GUILESS_MAIN(TestPackage)
#include "test_package.moc"
