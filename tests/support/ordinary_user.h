#pragma once
// The built program run as an ordinary user by a test that runs as root (mozc and
// the compositors refuse root). A checkout in a folder that user cannot enter (a
// private home, a mode-700 temporary folder) would stop it with "Permission denied".

#include "support/x_session.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <sys/types.h>
#include <unistd.h>

namespace testing {

// Whether the user, with no supplementary groups, may run `path`.
inline bool userMayRun(uid_t uid, gid_t gid, const QString& path) {
    bool ok = false;
    runTool(QProcessEnvironment::systemEnvironment(), QStringLiteral("setpriv"),
            {QStringLiteral("--reuid=%1").arg(uid), QStringLiteral("--regid=%1").arg(gid),
             QStringLiteral("--clear-groups"), QStringLiteral("test"), QStringLiteral("-x"), path},
            5000, &ok);
    return ok;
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
        const QString to = QDir(dir).filePath(name);
        QFile::remove(to);
        if (!QFile::copy(built.dir().filePath(name), to) || ::chown(QFile::encodeName(to).constData(), uid, gid) != 0) {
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

}  // namespace testing
