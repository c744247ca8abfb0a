#pragma once
// Real file access, shared by the Qt services and the scripted ones: tests run
// on real files in temporary directories. Only regular files are measured, read
// or written; anything else (a FIFO, a pipe, a device, a folder) is refused at
// once, without waiting on it.

#include "platform/services.h"

#include <functional>

namespace platform::files {

std::optional<qint64> fileLength(const QString& path);
FileContents readFile(const QString& path, qint64 most);
std::optional<FileStamp> fileStamp(const QString& path);
FileOutcome writeFile(const QString& path, const QByteArray& bytes);
FileOutcome rewriteFile(const QString& path, const QByteArray& bytes, const std::optional<FileStamp>& expected);
FileOutcome replaceLinkWithFile(const QString& path, const QByteArray& bytes, const FileStamp& link,
                                quint32 permissions);

// For the tests: runs where a save has looked at the file and is about to open it, or to
// put the new one in its place; there a test does what another program might.
inline std::function<void()> beforeOpeningOrReplacing;

// An errno in words for the user.
QString reason(int error);

// To the end, or until more than `most` bytes are in (at most a buffer more; < 0: no
// limit); false with errno set, `out` holding what was read. Whole buffers are asked
// for: some files of /proc refuse reads of other lengths.
bool readToEnd(int fd, QByteArray& out, qint64 most = -1);
// Writes all of it, however many calls that takes; false with errno set.
bool writeAt(int fd, const char* data, qint64 size, qint64 offset);

// Why a file the editor keeps for itself (its settings) must be neither read nor
// written, or nullopt when it may be: a regular file of at most `largest` bytes,
// a symbolic link to one, or no file yet.
std::optional<QString> whyLeftAlone(const QString& path, qint64 largest);

}  // namespace platform::files
