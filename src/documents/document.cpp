/*
 * Records the switch to an untitled, loaded or saved document by storing the disk stamp before the
 * setters run, so slots on their signals already read the new stamp.
 */
#include "documents/document.h"

#include "platform/native_path.h"

namespace documents {

namespace {

// The file's name without its folder, as the user reads it.
QString titleOf(const QString& path) { return platform::displayPath(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1)); }

}  // namespace

void Document::startUntitled(const QString& proposal, const QString& lineBreak) {
    proposal_ = proposal;
    onDisk_.reset();
    setLineBreak(lineBreak);
    setIdentity(std::nullopt, kUntitled);
    setModified(false);
}

void Document::loaded(const QString& path, const QString& lineBreak, const platform::FileStamp& onDisk) {
    onDisk_ = onDisk;
    setLineBreak(lineBreak);
    // Without a '/' in the path, lastIndexOf gives -1 and mid(0) keeps the whole path as the
    // title.
    setIdentity(path, titleOf(path));
    setModified(false);
}

void Document::savedAs(const QString& path, const std::optional<platform::FileStamp>& onDisk) {
    onDisk_ = onDisk;
    setIdentity(path, titleOf(path));
    setModified(false);
}

void Document::saved(const std::optional<platform::FileStamp>& onDisk) {
    // With no stamp here, the next save() asks before overwriting once the file yields one,
    // because an empty optional differs from a filled one.
    onDisk_ = onDisk;
    setModified(false);
}

void Document::setIdentity(std::optional<QString> path, const QString& title) {
    path_ = std::move(path);
    title_ = title;
    emit identityChanged();
}

void Document::setLineBreak(const QString& lineBreak) {
    // An equal value emits nothing, so DocumentCommands must hand the views the initial line break
    // itself.
    if (lineBreak_ == lineBreak) return;
    lineBreak_ = lineBreak;
    emit lineBreakChanged(lineBreak_);
}

void Document::setModified(bool modified) {
    if (modified_ == modified) return;
    modified_ = modified;
    emit modifiedChanged(modified_);
}

}  // namespace documents
