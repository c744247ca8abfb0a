// The search engine, differentially: findFrom and replaceEach on plain text, and
// FindNext, ReplaceAndFindNext and ReplaceAll on a real edit view, against a plain
// model of the view's text and selection that follows the same rules written out
// the long way. The input picks from a small alphabet so that matches, overlaps
// and line breaks are frequent.
//
// Input: flags, selection start, selection length, operations, then the text, the
// search text and the replacement, one token per byte, separated by token 15.

#include "fuzz_check.h"
#include "fuzz_widgets.h"

#include "editor/edit_view.h"
#include "search/search_engine.h"

#include <cstdint>

using editor::EditView;

namespace {

const QString kTokens[] = {
    QStringLiteral("a"),          QStringLiteral("b"),  QStringLiteral("A"),  QStringLiteral("B"),
    QStringLiteral("\r\n"),       QStringLiteral("\n"), QStringLiteral("\r"), QStringLiteral("あ"),
    QStringLiteral("\U0001F600"),  // a surrogate pair
    QStringLiteral("\U00010400"),  // DESERET CAPITAL LONG I: a pair with a lower case
    QStringLiteral("\U00010428"),  // its lower case
    QStringLiteral("\u212A"),      // KELVIN SIGN, which folds to k
    QStringLiteral("k"),          QStringLiteral("ａ"), QStringLiteral("Ａ"),
};
constexpr int kSeparator = 15;

// The first occurrence that begins at or after `from`, trying every position in turn.
qsizetype refFind(const QString& text, const QString& find, qsizetype from, Qt::CaseSensitivity cs) {
    if (find.isEmpty() || from < 0 || from >= text.size()) return -1;
    for (qsizetype p = from; p + find.size() <= text.size(); ++p)
        if (QStringView(text).mid(p, find.size()).compare(find, cs) == 0) return p;
    return -1;
}

// Replaces one occurrence at a time in the growing text, searching on behind the
// inserted replacement.
search::Replaced refReplace(const QString& text, const QString& find, const QString& replacement,
                            Qt::CaseSensitivity cs) {
    search::Replaced r{text, 0};
    if (find.isEmpty()) return r;
    for (qsizetype p = refFind(r.text, find, 0, cs); p >= 0; p = refFind(r.text, find, p + replacement.size(), cs)) {
        r.text = r.text.left(p) + replacement + r.text.mid(p + find.size());
        ++r.count;
    }
    return r;
}

// The view's text and selection as the rules say they are.
struct Model {
    QString text;
    qsizetype start = 0, length = 0;
};

// A view position cannot lie between the CR and the LF of a break: it is the end of the line.
qsizetype representable(const QString& text, qsizetype at) {
    at = qBound<qsizetype>(0, at, text.size());
    if (at > 0 && at < text.size() && text[at - 1] == QLatin1Char('\r') && text[at] == QLatin1Char('\n')) --at;
    return at;
}

EditView* view = nullptr;
QString input;  // the case, for the report

void expectView(const Model& m, const char* after) {
    auto detail = [&] {
        return input + QStringLiteral(" after %1: view ").arg(QLatin1String(after)) + fuzz::shown(view->text()) +
               QStringLiteral(" sel %1+%2, model ").arg(view->selectionStart()).arg(view->selectionLength()) +
               fuzz::shown(m.text) + QStringLiteral(" sel %1+%2").arg(m.start).arg(m.length);
    };
    FUZZ_CHECK(view->text() == m.text, detail());
    FUZZ_CHECK(view->textLength() == m.text.size(), detail());
    FUZZ_CHECK(view->selectionStart() == m.start && view->selectionLength() == m.length, detail());
    FUZZ_CHECK(view->selectedText() == m.text.mid(m.start, m.length), detail());
}

// The next occurrence the view can select: one whose ends both lie outside a CR LF.
bool modelFindNext(Model& m, const QString& find, Qt::CaseSensitivity cs) {
    qsizetype p = refFind(m.text, find, m.start + m.length, cs);
    while (p >= 0 && (representable(m.text, p) != p || representable(m.text, p + find.size()) != p + find.size()))
        p = refFind(m.text, find, p + 1, cs);
    if (p < 0) return false;
    m.start = p;
    m.length = find.size();
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::startWidgets();
    view = new EditView();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const uint8_t flags = data[0];
    const bool ignoreCase = flags & 1;
    const Qt::CaseSensitivity cs = search::compareMode(ignoreCase);
    const QString lineBreak = (flags & 2) ? QStringLiteral("\n") : QStringLiteral("\r\n");
    const qsizetype selStart = data[1], selLength = data[2];
    const uint8_t ops = data[3];

    QString parts[3];
    int part = 0;
    for (size_t i = 4; i < size; ++i) {
        const int t = data[i] % 16;
        if (t == kSeparator) {
            if (++part == 3) break;
        } else {
            parts[part] += kTokens[t];
        }
    }
    const QString &text = parts[0], &find = parts[1], &replacement = parts[2];
    input = QStringLiteral("text ") + fuzz::shown(text) + QStringLiteral(" find ") + fuzz::shown(find) +
            QStringLiteral(" replace ") + fuzz::shown(replacement) +
            QStringLiteral(" case %1 break %2 sel %3+%4 ops %5")
                .arg(ignoreCase)
                .arg(lineBreak.size())
                .arg(selStart)
                .arg(selLength)
                .arg(ops);

    // The plain functions on the text as given.
    for (qsizetype from : {qsizetype(-1), qsizetype(0), selStart, text.size() - 1, text.size(), text.size() + 1})
        FUZZ_CHECK(search::findFrom(text, find, from, cs) == refFind(text, find, from, cs),
                   input + QStringLiteral(" from %1 gave %2").arg(from).arg(search::findFrom(text, find, from, cs)));
    {
        const search::Replaced got = search::replaceEach(text, find, replacement, cs);
        const search::Replaced want = refReplace(text, find, replacement, cs);
        FUZZ_CHECK(got.text == want.text && got.count == want.count,
                   input + QStringLiteral(" gave ") + fuzz::shown(got.text) +
                       QStringLiteral(" (%1), want ").arg(got.count) + fuzz::shown(want.text) +
                       QStringLiteral(" (%1)").arg(want.count));
    }

    // The operations on the view.
    view->setLineBreak(lineBreak);
    view->setText(text);
    view->setSelectionStart(selStart);
    view->setSelectionLength(selLength);
    Model m;
    m.text = fuzz::held(text, lineBreak);
    m.start = representable(m.text, selStart);
    m.length = representable(m.text, m.start + selLength) - m.start;
    expectView(m, "the selection");

    // Replacements that hold the search text grow the text each time; the model's
    // replacement rebuilds it per occurrence, so a grown text ends the operations.
    for (int k = 0; k < 4 && m.text.size() <= 2000; ++k) {
        switch ((ops >> (2 * k)) & 3) {
        case 0:
        case 1: {
            const bool want = modelFindNext(m, find, cs);
            const bool got = search::findNextIn(*view, find, ignoreCase);
            FUZZ_CHECK(got == want, input + QStringLiteral(" find next gave %1").arg(got));
            expectView(m, "find next");
            break;
        }
        case 2: {
            const QString inserted = fuzz::held(replacement, lineBreak);
            m.text = m.text.left(m.start) + inserted + m.text.mid(m.start + m.length);
            m.start += inserted.size();
            m.length = 0;
            const bool want = modelFindNext(m, find, cs);
            const bool got = search::replaceAndFindNextIn(*view, find, replacement, ignoreCase);
            FUZZ_CHECK(got == want, input + QStringLiteral(" replace and find next gave %1").arg(got));
            expectView(m, "replace and find next");
            break;
        }
        case 3: {
            qsizetype want = 0;
            if (!find.isEmpty()) {
                const search::Replaced r = refReplace(m.text, find, replacement, cs);
                if (r.count > 0) {  // with none, nothing changes: not the text, not the caret
                    m.text = fuzz::held(r.text, lineBreak);
                    m.start = m.length = 0;  // the caret stands at the start of the assigned text
                }
                want = r.count;
            }
            const qsizetype got = search::replaceAllIn(*view, find, replacement, ignoreCase);
            FUZZ_CHECK(got == want, input + QStringLiteral(" replace all gave %1, want %2").arg(got).arg(want));
            expectView(m, "replace all");
            break;
        }
        }
    }
    // The view queues its own updates; left undelivered they pile up from run to run.
    QCoreApplication::processEvents();
    return 0;
}
