#pragma once
// A text file as the editor reads and writes it: Shift_JIS bytes, and the one
// line break the document keeps (the edit view cannot hold a mixture).

#include "platform/services.h"
#include "text/codepage.h"

#include <QByteArray>
#include <QString>

namespace documents {

constexpr qint64 kLargeFileLimit = 32000;  // bytes; a longer file goes to the helper application

// A document read from its file, or why it could not be.
struct ReadResult : platform::FileOutcome {
    QByteArray bytes;           // as stored
    QString text;               // decoded
    QString lineBreak;          // LF for a file whose breaks are all LF, else CR LF
    platform::FileStamp stamp;  // the file these bytes were read from
    bool tooLarge = false;      // longer than the editor opens, though it said otherwise: nothing read
};

// Reads the whole file, in one read, if it is no longer than `most` bytes.
ReadResult readDocument(platform::Files& files, const QString& path, qint64 most);

// The bytes of a saved document: its text in the code page, ended by its line
// break unless the text already ends with one (so a file read and saved again is
// the same file), and where the first character the code page cannot hold stands.
text::Encoded encodeDocument(const QString& text, const QString& lineBreak);

// Whether saving the text as it is (without the added final line break) gives
// back exactly these bytes; false for mixed line breaks, lone CRs, bytes that are
// no Shift_JIS, and characters stored in a second spelling.
bool savesBackTheSame(const QString& heldText, const QByteArray& bytes);

}  // namespace documents
