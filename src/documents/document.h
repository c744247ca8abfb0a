#pragma once
// The document being edited: the file an overwrite save writes (none until a file
// is loaded or saved under a name), its title, its one line break, the name that
// save as proposes, and whether it holds unsaved changes. The window's caption,
// status strip and save items follow its signals.

#include "platform/file_stamp.h"

#include <QObject>
#include <QString>

#include <optional>

namespace documents {

inline const QString kUntitled = QStringLiteral("名称未定");  // the name of a document with no file yet
// What save as proposes for a new document: the untitled name in `folder`, joined as
// it stands, separators and all.
inline QString untitledProposal(const QString& folder) {
    return folder + QLatin1Char('/') + kUntitled + QStringLiteral(".txt");
}
inline const QString kCrLf = QStringLiteral("\r\n");
inline const QString kLf = QStringLiteral("\n");

class Document : public QObject {
    Q_OBJECT
public:
    explicit Document(QObject* parent = nullptr) : QObject(parent) {}

    // Where an overwrite save writes. None for a new document and for a file that was
    // named but never loaded: only save as can write those, and it asks before
    // replacing a file that exists.
    const std::optional<QString>& path() const { return path_; }
    // The file's name without its folder, kUntitled for a new document, empty for a
    // file named at start that was not loaded.
    const QString& title() const { return title_; }
    // "\r\n" or "\n": how the text joins its lines, typed Returns included.
    const QString& lineBreak() const { return lineBreak_; }
    // What save as proposes: the document's own file, else the name it was given.
    QString saveAsProposal() const { return path_.value_or(proposal_); }
    bool isModified() const { return modified_; }
    // The file as it was read or last written; another program may have changed it since.
    const std::optional<platform::FileStamp>& fileOnDisk() const { return onDisk_; }

    // A new untitled document, clean, with CR LF line breaks unless told otherwise.
    void startUntitled(const QString& proposal, const QString& lineBreak = kCrLf);
    // A file was named (on the command line) but is not loaded yet: save as proposes
    // it, and nothing else changes.
    void propose(const QString& path) { proposal_ = path; }
    // The file was read into the views: it is the save target now, and the document is clean.
    void loaded(const QString& path, const QString& lineBreak, const platform::FileStamp& onDisk);
    // The text was written to `path`: that is the save target from now on. `onDisk` is
    // the file as the write left it, when it could be told.
    void savedAs(const QString& path, const std::optional<platform::FileStamp>& onDisk);
    // The text was written to the document's own file.
    void saved(const std::optional<platform::FileStamp>& onDisk);
    // The first edit after a clean state.
    void markModified() { setModified(true); }

signals:
    void identityChanged();  // the path or the title
    void modifiedChanged(bool modified);
    void lineBreakChanged(const QString& lineBreak);

private:
    void setIdentity(std::optional<QString> path, const QString& title);
    void setLineBreak(const QString& lineBreak);
    void setModified(bool modified);

    std::optional<QString> path_;
    QString title_;
    QString proposal_;
    QString lineBreak_ = kCrLf;
    bool modified_ = false;
    std::optional<platform::FileStamp> onDisk_;
};

}  // namespace documents
