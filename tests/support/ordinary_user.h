#pragma once
// The built program and the sessions around it run as an ordinary user by a test that
// runs as root (mozc and the compositors refuse root). A checkout in a folder that user
// cannot enter (a private home, a mode-700 temporary folder) would stop whatever that
// user reads from it with "Permission denied": the program, its sounds, the sanitizers'
// suppressions. Those are copied into a folder of the user's own, and the user's
// commands run in a folder of the session's.

#include "support/x_session.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <pwd.h>
#include <sys/types.h>
#include <unistd.h>

namespace testing {

// Whether the user, with no supplementary groups, may run (`test -x`) or read (`-r`) `path`.
inline bool userMay(uid_t uid, gid_t gid, const char* test, const QString& path) {
    bool ok = false;
    runTool(QProcessEnvironment::systemEnvironment(), QStringLiteral("setpriv"),
            {QStringLiteral("--reuid=%1").arg(uid), QStringLiteral("--regid=%1").arg(gid),
             QStringLiteral("--clear-groups"), QStringLiteral("test"), QLatin1String(test), path},
            5000, &ok);
    return ok;
}
inline bool userMayRun(uid_t uid, gid_t gid, const QString& path) { return userMay(uid, gid, "-x", path); }

// A copy of `from` at `to`, the user's.
inline bool copyForUser(uid_t uid, gid_t gid, const QString& from, const QString& to) {
    QFile::remove(to);
    return QFile::copy(from, to) && ::chown(QFile::encodeName(to).constData(), uid, gid) == 0;
}

// The program `exe` as that user can run it: itself where the user reaches it, else a
// copy of it and of the sounds beside it in `dir`, a folder the user owns. Empty, with
// the reason in `why`, when neither works.
inline QString programForUser(uid_t uid, gid_t gid, const QString& exe, const QString& dir, QString* why) {
    if (userMayRun(uid, gid, exe)) return exe;
    const QFileInfo built(exe);
    const QStringList files =
        QStringList{built.fileName()} + built.dir().entryList({QStringLiteral("*.wav")}, QDir::Files);
    for (const QString& name : files) {
        if (!copyForUser(uid, gid, built.dir().filePath(name), QDir(dir).filePath(name))) {
            *why = QStringLiteral("the user cannot reach %1, and it could not be copied to %2").arg(exe, dir);
            return QString();
        }
    }
    const QString copy = QDir(dir).filePath(built.fileName());
    if (!userMayRun(uid, gid, copy)) {
        *why = QStringLiteral("the user can run neither %1 nor its copy in %2").arg(exe, dir);
        return QString();
    }
    return copy;
}

// The sanitizers' options of this process (ASAN_OPTIONS, LSAN_OPTIONS, UBSAN_OPTIONS,
// as "NAME=value"), for a sanitized program the user runs: a file an option names (the
// suppressions) that the user cannot read is replaced by a copy in `dir`, a folder the
// user owns. A sanitizer that cannot read its file ends the program at once. Empty
// without any; false, with the reason, when a file cannot be copied.
inline bool sanitizerOptionsForUser(uid_t uid, gid_t gid, const QString& dir, QStringList* options, QString* why) {
    options->clear();
    for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"}) {
        if (!qEnvironmentVariableIsSet(name)) continue;
        QStringList values = qEnvironmentVariable(name).split(QLatin1Char(':'));
        for (QString& value : values) {
            const qsizetype equals = value.indexOf(QLatin1Char('='));
            const QString file = value.mid(equals + 1);
            if (equals < 0 || !QFileInfo(file).isFile() || userMay(uid, gid, "-r", file)) continue;
            const QString copy = QDir(dir).filePath(QString::fromLatin1(name).toLower() + QLatin1Char('-') +
                                                    value.left(equals) + QLatin1Char('-') + QFileInfo(file).fileName());
            if (!copyForUser(uid, gid, file, copy)) {
                *why = QStringLiteral("the user cannot read %1, named in %2, and it could not be copied to %3")
                           .arg(file, QLatin1String(name), dir);
                return false;
            }
            value = value.left(equals + 1) + copy;
        }
        *options << QLatin1String(name) + QLatin1Char('=') + values.join(QLatin1Char(':'));
    }
    return true;
}

// Who runs a session: as root the ordinary user `name` (made if missing), else the caller.
struct SessionUser {
    bool switchUser = false;
    uid_t uid = 0;
    gid_t gid = 0;

    bool find(const QString& name, QString* why) {
        switchUser = geteuid() == 0;
        if (!switchUser) {
            uid = getuid();
            gid = getgid();
            return true;
        }
        if (!getpwnam(name.toLocal8Bit().constData()))
            QProcess::execute(QStringLiteral("useradd"), {QStringLiteral("-m"), name});
        const passwd* user = getpwnam(name.toLocal8Bit().constData());
        if (!user) {
            *why = QStringLiteral("no ordinary user %1 could be made").arg(name);
            return false;
        }
        uid = user->pw_uid;
        gid = user->pw_gid;
        return true;
    }
    // The command as the user in the folder `workDir`, with `env` ("NAME=value") for its
    // whole environment.
    QStringList command(const QStringList& env, const QStringList& cmd, const QString& workDir) const {
        QStringList c;
        if (switchUser)
            c << QStringLiteral("setpriv") << QStringLiteral("--reuid=%1").arg(uid)
              << QStringLiteral("--regid=%1").arg(gid) << QStringLiteral("--clear-groups");
        return c << QStringLiteral("env") << QStringLiteral("-i") << QStringLiteral("--chdir=") + workDir << env << cmd;
    }
    // A folder of the user's own, closed to others (runtime folders must be).
    bool makeDir(const QString& path) const {
        return QDir().mkpath(path) && ::chown(QFile::encodeName(path).constData(), uid, gid) == 0 &&
               QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    bool give(const QString& path) const { return ::chown(QFile::encodeName(path).constData(), uid, gid) == 0; }
};

// The processes of one session: each runs as the session's user, in the session's
// folder, with only the session's environment.
class UserSession {
public:
    virtual ~UserSession() = default;

    // `extraEnv` comes after the session's environment and wins.
    QStringList command(const QStringList& cmd, const QStringList& extraEnv = {}) const {
        return user_.command(environment() + extraEnv, cmd, workDir());
    }
    // A long-running process of the session.
    void setUp(QProcess& p, const QStringList& cmd, const QStringList& extraEnv = {}) const {
        const QStringList c = command(cmd, extraEnv);
        p.setProgram(c.first());
        p.setArguments(c.mid(1));
    }
    // A tool of the session, run to its end.
    ToolRun run(const QStringList& cmd, const QStringList& extraEnv = {}, int timeoutMs = 5000) const {
        const QStringList c = command(cmd, extraEnv);
        return runToolRaw(QProcessEnvironment::systemEnvironment(), c.first(), c.mid(1), timeoutMs);
    }
    // The same, its output as trimmed text.
    QString tool(const QStringList& cmd, const QStringList& extraEnv = {}) const {
        return QString::fromUtf8(run(cmd, extraEnv).out).trimmed();
    }

protected:
    virtual QStringList environment() const = 0;
    virtual QString workDir() const = 0;  // a folder the user may enter, made before the first command

    SessionUser user_;
};

}  // namespace testing
