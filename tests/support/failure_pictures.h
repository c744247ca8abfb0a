#pragma once
// Pictures a failed comparison leaves for a look, in a fresh folder of their own under
// the temporary folder: runs side by side (the plain and the sanitized build under
// ctest -j) never write over each other's.

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <utility>

namespace testing {

// Saves each picture under its name and gives the folder, for the failure message.
inline QString keepPictures(const QList<std::pair<QString, QImage>>& pictures) {
    QTemporaryDir dir(QDir::temp().filePath(QCoreApplication::applicationName() + QStringLiteral("-XXXXXX")));
    dir.setAutoRemove(false);
    for (const auto& [name, picture] : pictures) picture.save(dir.filePath(name));
    return dir.path();
}

}  // namespace testing
