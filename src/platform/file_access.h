#pragma once
// Real file access, shared by the Qt services and the scripted ones: tests run
// on real files in temporary directories. Only regular files are measured, read
// or written; anything else (a FIFO, a pipe, a device, a folder) is refused at
// once, without waiting on it.

#include "platform/services.h"

namespace platform::files {

std::optional<qint64> fileLength(const QString& path);
QString fileTitle(const QString& path);
std::unique_ptr<ReadFile> openForRead(const QString& path);
QString writeFile(const QString& path, const QByteArray& bytes);  // empty, or why it failed

}  // namespace platform::files
