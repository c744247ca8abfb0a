#pragma once
// The processes a test's programs left behind, found by an entry of the environment
// they were given: it goes down to whatever they start, however far it goes from its
// parent (daemons that detach, services a bus activates).

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>

#include <sys/types.h>

namespace testing {

// The processes, besides this one, whose environment holds `entry` ("NAME=value").
inline QList<pid_t> processesCarrying(const QByteArray& entry) {
    QList<pid_t> found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& e : entries) {
        bool number = false;
        const pid_t pid = e.toInt(&number);
        if (!number || pid == pid_t(QCoreApplication::applicationPid())) continue;
        QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
        if (!environ.open(QIODevice::ReadOnly)) continue;
        if (environ.readAll().split('\0').contains(entry)) found << pid;
    }
    return found;
}

// A process's command line, for a message.
inline QString commandLineOf(pid_t pid) {
    QFile command(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!command.open(QIODevice::ReadOnly)) return QString::number(pid);
    return QString::number(pid) + QLatin1Char(' ') +
           QString::fromLocal8Bit(command.readAll().replace('\0', ' ')).trimmed();
}

}  // namespace testing
