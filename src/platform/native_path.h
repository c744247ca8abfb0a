#pragma once
// File names as the system has them: bytes, which need not be UTF-8 (a name made
// on Windows arrives in Shift_JIS, from an archive or a copied disk). Held in a
// QString, a byte that is no part of UTF-8 becomes a lone surrogate U+DC80 + byte,
// so the name goes back to the very same bytes; Qt's own conversion would turn it
// into U+FFFD and lose the file.

#include <QByteArray>
#include <QString>

namespace platform {

QString pathFromNative(const QByteArray& bytes);
QByteArray nativePath(const QString& path);

// The name for the user to read: a part that is no UTF-8 is read as Shift_JIS when
// it is that, else its odd bytes show as U+FFFD.
QString displayPath(const QString& path);

}  // namespace platform
