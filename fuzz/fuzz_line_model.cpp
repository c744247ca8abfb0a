// A file opened as the open command opens it: read, its text and line break put
// into the two edit views, and the read check that warns when saving would not
// give back the file. Whenever the check calls the file exact, saving gives the
// bytes read plus the final line break, and reopening that gives the same text;
// whenever it warns, saving would indeed change the file. Then a selection and a
// typed replacement on the view, against a model of Text.
//
// Input: selection start and length (16-bit each), the replacement's tokens, then the file.

#include "fuzz_check.h"
#include "fuzz_widgets.h"

#include "documents/document_file.h"
#include "editor/edit_view.h"
#include "platform/qt_services.h"
#include "text/codepage.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>

using editor::EditView;

namespace {

// A view position cannot lie between the CR and the LF of a break: it is the end of the line.
qsizetype representable(const QString& text, qsizetype at) {
    at = qBound<qsizetype>(0, at, text.size());
    if (at > 0 && at < text.size() && text[at - 1] == QLatin1Char('\r') && text[at] == QLatin1Char('\n')) --at;
    return at;
}

const QString kTokens[] = {QStringLiteral("x"),
                           QStringLiteral("\r\n"),
                           QStringLiteral("\n"),
                           QStringLiteral("\r"),
                           QStringLiteral("あ"),
                           QStringLiteral("\U0001F600"),
                           QString(),
                           QStringLiteral("?")};

QTemporaryDir* dir = nullptr;
QString path;
platform::QtServices* services = nullptr;
EditView* views[2] = {};

void writeInput(const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        fuzz::fail(__FILE__, __LINE__, "cannot write the input file", f.errorString());
}

struct Opened {
    documents::ReadResult file;
    QString held;
    bool exact = false;
};

// What the open command does with a file: the read, the views, the check.
Opened open(const QByteArray& bytes) {
    writeInput(bytes);
    Opened o;
    o.file = documents::readDocument(*services, path, bytes.size());
    FUZZ_CHECK(o.file.ok(), fuzz::shown(bytes));
    for (EditView* v : views) v->setLineBreak(o.file.lineBreak);
    views[0]->setText(o.file.text);
    o.held = views[0]->text();
    o.exact = o.held == o.file.text && documents::savesBackTheSame(o.held, o.file.bytes);
    views[1]->setText(o.held);
    return o;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::startWidgets();
    dir = new QTemporaryDir();
    if (!dir->isValid()) fuzz::fail(__FILE__, __LINE__, "no temporary directory", dir->errorString());
    path = dir->filePath(QStringLiteral("input.txt"));
    std::atexit([] { delete dir; });
    services = new platform::QtServices();
    views[0] = new EditView();
    views[1] = new EditView();
    views[1]->setWordWrap(true);  // the word-wrap view
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 6) return 0;
    const qint16 selStart = qint16(data[0] | (data[1] << 8));
    const qint16 selLength = qint16(data[2] | (data[3] << 8));
    QString typed;
    for (int k = 0; k < 3; ++k) typed += kTokens[(data[4] >> (3 * k)) % 8];
    if (data[5] & 1) typed.clear();
    const QByteArray bytes(reinterpret_cast<const char*>(data) + 6, qsizetype(size - 6));
    auto where = [&] { return fuzz::shown(bytes); };

    const Opened o = open(bytes);
    const QString& lineBreak = o.file.lineBreak;
    FUZZ_CHECK(o.held == fuzz::held(o.file.text, lineBreak), where() + QStringLiteral(" view holds ") +
                                                                 fuzz::shown(o.held) + QStringLiteral(" of ") +
                                                                 fuzz::shown(o.file.text));
    FUZZ_CHECK(views[1]->text() == o.held, where());
    FUZZ_CHECK(views[0]->textLength() == o.held.size(), where());

    // A file in one spelling with one kind of line break is held exactly; any other warns.
    const qsizetype crlf = bytes.count("\r\n");
    const bool oneBreak = bytes.count('\r') == crlf && (crlf == 0 || bytes.count('\n') == crlf);
    const bool oneSpelling = text::toCodePage(o.file.text) == bytes;
    FUZZ_CHECK(
        o.exact == (oneBreak && oneSpelling),
        where() +
            QStringLiteral(" exact %1, one break %2, one spelling %3").arg(o.exact).arg(oneBreak).arg(oneSpelling));

    // Saving writes the view's text, and its line break at the end unless the text ends with one.
    const QByteArray saved = documents::encodeDocument(views[0]->text(), views[0]->lineBreak()).bytes;
    const QByteArray ending = lineBreak.toLatin1();
    const QByteArray unchanged = bytes.endsWith(ending) ? bytes : bytes + ending;
    FUZZ_CHECK(o.exact == (saved == unchanged),
               where() + QStringLiteral(" exact %1, saved ").arg(o.exact) + fuzz::shown(saved));
    if (o.exact) {
        const Opened again = open(saved);
        const QString heldAgain = o.held.endsWith(lineBreak) ? o.held : o.held + lineBreak;
        FUZZ_CHECK(again.exact && again.file.lineBreak == lineBreak && again.held == heldAgain,
                   where() + QStringLiteral(" reopened as ") + fuzz::shown(again.held));
        // Saved once more it is the same file: open and save never grow it.
        FUZZ_CHECK(documents::encodeDocument(views[0]->text(), lineBreak).bytes == saved, where());
        // Back to the first file for the selection below.
        views[0]->setText(o.file.text);
    }

    // A selection, then typing over it.
    EditView& v = *views[0];
    const QString& text = o.held;
    v.setSelectionStart(selStart);
    const qsizetype start = representable(text, selStart);
    auto selection = [&] {
        return where() +
               QStringLiteral(" sel %1+%2: view %3+%4 ")
                   .arg(selStart)
                   .arg(selLength)
                   .arg(v.selectionStart())
                   .arg(v.selectionLength()) +
               fuzz::shown(v.selectedText());
    };
    FUZZ_CHECK(v.selectionStart() == start && v.selectionLength() == 0, selection());
    v.setSelectionLength(selLength);
    const qsizetype length = representable(text, start + qMax<qsizetype>(selLength, 0)) - start;
    FUZZ_CHECK(v.selectionStart() == start && v.selectionLength() == length, selection());
    FUZZ_CHECK(v.selectedText() == text.mid(start, length), selection());

    const QString inserted = fuzz::held(typed, lineBreak);
    v.replaceSelection(typed);
    const QString edited = text.left(start) + inserted + text.mid(start + length);
    FUZZ_CHECK(v.text() == edited, selection() + QStringLiteral(" typed ") + fuzz::shown(typed) +
                                       QStringLiteral(" gave ") + fuzz::shown(v.text()));
    FUZZ_CHECK(v.textLength() == edited.size(), selection());
    FUZZ_CHECK(v.selectionStart() == start + inserted.size() && v.selectionLength() == 0, selection());

    QCoreApplication::processEvents();
    return 0;
}
