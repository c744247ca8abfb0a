#include "editor/edit_view.h"

#include "editor/input_control.h"
#include "text/codepage.h"

#include <QKeyEvent>
#include <QMetaMethod>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace editor {
namespace {

// Qt keeps U+2028 (and Shift+Return's line separator) inside a paragraph: it looks
// like a line break but is no character of the code page and would be saved as "?".
// Such breaks become the document's own line break.
bool isForeignBreak(QChar c) { return c == QChar::LineSeparator || c == QChar::ParagraphSeparator; }

QString withOrdinaryBreaks(QString text) {
    for (QChar& c : text)
        if (isForeignBreak(c)) c = QLatin1Char('\n');
    return text;
}

// Files dropped from a file manager carry their paths as text too; they are not typing.
bool onlyLocalFiles(const QMimeData& data) {
    if (!data.hasUrls()) return false;
    const QList<QUrl> urls = data.urls();
    return !urls.isEmpty() && std::all_of(urls.begin(), urls.end(), [](const QUrl& u) { return u.isLocalFile(); });
}

}  // namespace

EditView::EditView(QWidget* parent) : LongTextView(parent) {
    // Qt reports every edit block as a change, also a Backspace at the start that
    // changed nothing.
    connect(document(), &QTextDocument::contentsChange, this, [this](int, int removed, int added) {
        if (removed > 0 || added > 0) emit textEdited();
    });
}

QString EditView::text() const {
    QString raw = document()->toRawText();
    raw.replace(QChar::ParagraphSeparator, lineBreak_);
    return raw;
}

void EditView::setText(const QString& text) { setPlainText(text); }

void EditView::replaceText(const QString& text) {
    QTextCursor c(document());
    c.select(QTextCursor::Document);
    c.insertText(withOrdinaryBreaks(text));
    c.setPosition(0);
    setTextCursor(c);
}

qsizetype EditView::textLength() const {
    const QTextDocument* doc = document();
    return doc->characterCount() - 1 + qsizetype(doc->blockCount() - 1) * extraPerBreak();
}

qsizetype EditView::toTextPosition(int documentPosition) const {
    if (extraPerBreak() == 0) return documentPosition;
    const int block = document()->findBlock(documentPosition).blockNumber();
    return documentPosition + qsizetype(qMax(block, 0)) * extraPerBreak();
}

int EditView::toDocumentPosition(qsizetype textPosition) const {
    const QTextDocument* doc = document();
    const qsizetype extra = extraPerBreak();
    if (textPosition <= 0) return 0;
    if (extra == 0) return int(qMin<qsizetype>(textPosition, doc->characterCount() - 1));
    // The last block whose start, in text positions, lies at or before the position.
    int lo = 0, hi = doc->blockCount() - 1;
    while (lo < hi) {
        const int mid = (lo + hi + 1) / 2;
        const qsizetype start = doc->findBlockByNumber(mid).position() + qsizetype(mid) * extra;
        if (start <= textPosition)
            lo = mid;
        else
            hi = mid - 1;
    }
    const QTextBlock block = doc->findBlockByNumber(lo);
    const qsizetype start = block.position() + qsizetype(lo) * extra;
    // A position inside a line break (between CR and LF) goes to the end of the line.
    const qsizetype offset = qMin<qsizetype>(textPosition - start, block.length() - 1);
    return int(block.position() + offset);
}

qsizetype EditView::selectionStart() const {
    const QTextCursor c = textCursor();
    return toTextPosition(c.selectionStart());
}

void EditView::setSelectionStart(qsizetype start) {
    QTextCursor c = textCursor();
    c.setPosition(toDocumentPosition(start));
    setTextCursor(c);
}

qsizetype EditView::selectionLength() const {
    const QTextCursor c = textCursor();
    return toTextPosition(c.selectionEnd()) - toTextPosition(c.selectionStart());
}

void EditView::setSelectionLength(qsizetype length) {
    QTextCursor c = textCursor();
    const qsizetype start = toTextPosition(c.selectionStart());
    c.setPosition(c.selectionStart());
    c.setPosition(toDocumentPosition(start + qMax<qsizetype>(length, 0)), QTextCursor::KeepAnchor);
    setTextCursor(c);
}

QString EditView::selectedText() const {
    QString s = textCursor().selectedText();
    s.replace(QChar::ParagraphSeparator, lineBreak_);
    return s;
}

void EditView::replaceSelection(const QString& text) {
    QTextCursor c = textCursor();
    c.insertText(withOrdinaryBreaks(text));
    setTextCursor(c);
}

void EditView::announceCharacters(const QString& text) {
    // One character at a time, in order; a surrogate pair is one character.
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype n = text::characterLength(text, i);
        emit characterTyped(isForeignBreak(text.at(i)) ? QStringLiteral("\r") : text.mid(i, n));
        i += n;
    }
}

void EditView::setInputMode(InputMode mode) {
    if (inputMode_ == mode) return;
    inputMode_ = mode;
    emit inputModeChanged(mode);
}

bool EditView::canInsertFromMimeData(const QMimeData* source) const {
    return LongTextView::canInsertFromMimeData(source) && !onlyLocalFiles(*source);
}

void EditView::insertFromMimeData(const QMimeData* source) {
    if (!canInsertFromMimeData(source)) return;
    QMimeData plain;
    plain.setText(withOrdinaryBreaks(source->text()));
    LongTextView::insertFromMimeData(&plain);
}

void EditView::keyPressEvent(QKeyEvent* event) {
    const bool returnKey = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const Qt::KeyboardModifiers breakModifiers = Qt::ShiftModifier | Qt::ControlModifier;
    if (returnKey && (event->modifiers() & breakModifiers)) {
        // The text control, as Qt's, takes Shift+Return for a line separator and Ctrl+Return
        // for nothing: in this editor both are an ordinary Return.
        QKeyEvent plain(event->type(), event->key(), event->modifiers() & ~breakModifiers, QStringLiteral("\r"),
                        event->isAutoRepeat(), event->count());
        keyPressEvent(&plain);
        event->setAccepted(plain.isAccepted());
        return;
    }
    if (event->matches(QKeySequence::SelectAll) &&
        isSignalConnected(QMetaMethod::fromSignal(&EditView::selectAllRequested))) {
        event->accept();
        emit selectAllRequested();
        return;
    }
    // What the view types is a character; so are the control codes a key gives
    // (Backspace, Return, Tab, Escape, Ctrl with a letter), which type nothing.
    const QString text = event->text();
    const bool types = InputControl::typesText(*event);
    const bool controlCode = text.size() == 1 && text.at(0).unicode() < 0x20;
    // A key that types reaching the view means no input method took it.
    if (types && text != QLatin1String("\t")) setInputMode(InputMode::Direct);
    if (types || controlCode) announceCharacters(text);
    LongTextView::keyPressEvent(event);
}

void EditView::inputMethodEvent(QInputMethodEvent* event) {
    if (takeLateCommit(*event)) {
        event->accept();
        return;
    }
    const QString commit = event->commitString();
    const QString preedit = event->preeditString();
    if (!preedit.isEmpty() || !commit.isEmpty()) setInputMode(InputMode::Composing);
    announceCharacters(commit);
    if (std::any_of(commit.begin(), commit.end(), isForeignBreak)) {
        QInputMethodEvent ordinary(preedit, event->attributes());
        ordinary.setCommitString(withOrdinaryBreaks(commit), event->replacementStart(), event->replacementLength());
        LongTextView::inputMethodEvent(&ordinary);
        event->setAccepted(ordinary.isAccepted());
    } else {
        LongTextView::inputMethodEvent(event);
    }
}

}  // namespace editor
