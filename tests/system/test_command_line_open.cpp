// Files named on the real program's command line, as shells and file managers give
// them: a UTF-8 name with a space, a name in Shift_JIS bytes (from a Windows
// archive), a file:// URL, and a file named like a Qt option after "--". Each opens,
// shows its name as the user reads it, and is saved back under its own bytes.

#include "support/x_session.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

using testing::poll;

namespace {

QByteArray readNative(const QByteArray& path) {
    const int fd = ::open(path.constData(), O_RDONLY);
    if (fd < 0) return QByteArray("<missing>");
    QByteArray bytes(4096, '\0');
    const ssize_t n = ::read(fd, bytes.data(), size_t(bytes.size()));
    ::close(fd);
    return bytes.left(int(qMax<ssize_t>(n, 0)));
}

bool writeNative(const QByteArray& path, const QByteArray& bytes) {
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    const bool ok = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    ::close(fd);
    return ok;
}

// Every name in the folder, as bytes (QDir leaves out names that are no UTF-8).
QList<QByteArray> namesIn(const QByteArray& folder) {
    QList<QByteArray> names;
    if (DIR* dir = ::opendir(folder.constData())) {
        while (const dirent* e = ::readdir(dir))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names << QByteArray(e->d_name);
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

class TestCommandLineOpen : public QObject {
    Q_OBJECT

    QTemporaryDir home_;

private slots:
    void initTestCase() {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            QSKIP("needs Xvfb and xdotool");
        QVERIFY(home_.isValid());
    }

    void opensAndSavesBack_data() {
        QTest::addColumn<QByteArray>("name");         // the file's name in the folder, as bytes
        QTest::addColumn<QList<QByteArray>>("args");  // "@" stands for the file's full path, "%" for it as a URL
        QTest::addColumn<QString>("title");           // what the caption shows
        QTest::newRow("UTF-8, with a space")
            << QByteArray("日本語 メモ.txt") << QList<QByteArray>{"@"} << QStringLiteral("日本語 メモ.txt");
        QTest::newRow("Shift_JIS bytes") << QByteArray("\x83\x81\x83\x82.txt") << QList<QByteArray>{"@"}
                                         << QStringLiteral("メモ.txt");
        QTest::newRow("a file:// URL") << QByteArray("日本 a.txt") << QList<QByteArray>{"%"}
                                       << QStringLiteral("日本 a.txt");
        QTest::newRow("a file:// URL of Shift_JIS bytes")
            << QByteArray("\x83\x81\x83\x82.txt") << QList<QByteArray>{"%"} << QStringLiteral("メモ.txt");
        QTest::newRow("named like a Qt option, after --")
            << QByteArray("-reverse") << QList<QByteArray>{"--", "-reverse"} << QStringLiteral("-reverse");
        QTest::newRow("named as the new-document option, after --")
            << QByteArray("-n") << QList<QByteArray>{"--", "-n"} << QStringLiteral("-n");
    }
    void opensAndSavesBack() {
        QFETCH(QByteArray, name);
        QFETCH(QList<QByteArray>, args);
        QFETCH(QString, title);
        QTemporaryDir dir;
        const QByteArray folder = QFile::encodeName(dir.path());
        const QByteArray path = folder + '/' + name;
        QVERIFY(writeNative(path, "\x82\xBD\x82\xDC\r\n"));  // たま

        testing::PrivateDisplay x;
        QVERIFY2(x.start(QString()), "no X server");
        QProcess program;
        program.setWorkingDirectory(dir.path());
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // QProcess hands each argument over as its text's UTF-8 bytes. A name that is no
        // UTF-8 cannot pass through a QString: the shell's printf gives its bytes instead.
        QString exe = QStringLiteral(TAMAYURA_EXE);
        QStringList arguments;
        for (const QByteArray& a : args)
            arguments << QString::fromUtf8(a == "@" ? path : a == "%" ? "file://" + path.toPercentEncoding("/") : a);
        if (args == QList<QByteArray>{"@"} && QString::fromUtf8(name).toUtf8() != name) {
            QString escaped;
            for (char c : path)
                escaped += QStringLiteral("\\%1").arg(unsigned(static_cast<unsigned char>(c)), 3, 8, QLatin1Char('0'));
            arguments = {QStringLiteral("-c"), QStringLiteral("exec \"$0\" \"$(printf '%1')\"").arg(escaped), exe};
            exe = QStringLiteral("/bin/sh");
        }
        QDir(home_.filePath(QStringLiteral("state"))).removeRecursively();  // no copy of another row's offered
        const QString window =
            testing::startProgram(x, program, testing::programEnv(x.env(), home_.path()), exe, arguments);
        QVERIFY2(!window.isEmpty(), "no window");
        auto caption = [&] {
            return testing::runTool(x.env(), QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), window});
        };
        QCOMPARE(caption(), title + QStringLiteral("  Tamayura"));

        // Saved back under the very same bytes, and nothing else made beside it.
        testing::runTool(x.env(), QStringLiteral("xdotool"),
                         {QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
        testing::runTool(x.env(), QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("x")});
        QVERIFY(poll([&] { return caption().startsWith(QLatin1Char('*')); }, 5000, 20));
        testing::runTool(x.env(), QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+s")});
        QVERIFY2(poll([&] { return !caption().startsWith(QLatin1Char('*')); }, 5000, 20), qPrintable(caption()));
        QCOMPARE(readNative(path), QByteArray("x\x82\xBD\x82\xDC\r\n"));
        QCOMPARE(namesIn(folder), QList<QByteArray>{name});
        program.kill();
        program.waitForFinished(3000);
    }
};

QTEST_GUILESS_MAIN(TestCommandLineOpen)
#include "test_command_line_open.moc"
