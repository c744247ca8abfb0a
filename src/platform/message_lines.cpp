#include "platform/message_lines.h"

#include <QFontMetrics>
#include <QStringList>
#include <QTextBoundaryFinder>

namespace platform {
namespace {

// Where a line of `line` starting at `from` must end to fit: the last character
// boundary that fits, pulled back to just after a "/" in its last third.
qsizetype breakAt(const QString& line, qsizetype from, const QFontMetrics& metrics, int width) {
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, line);
    characters.setPosition(from);
    qsizetype fits = -1;
    for (qsizetype next = characters.toNextBoundary(); next > 0; next = characters.toNextBoundary()) {
        if (metrics.horizontalAdvance(line.mid(from, next - from)) > width) break;
        fits = next;
    }
    if (fits < 0) {  // not even one character fits: it goes alone
        characters.setPosition(from);
        return characters.toNextBoundary();
    }
    if (fits == line.size()) return fits;
    const qsizetype slash = line.lastIndexOf(QLatin1Char('/'), fits - 1);
    if (slash >= from && slash + 1 - from >= (fits - from) * 2 / 3) return slash + 1;
    return fits;
}

}  // namespace

QString wrapLongLines(const QString& text, const QFontMetrics& metrics, int width) {
    QStringList out;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (metrics.horizontalAdvance(line) <= width) {
            out << line;
            continue;
        }
        for (qsizetype from = 0; from < line.size();) {
            const qsizetype end = breakAt(line, from, metrics, width);
            out << line.mid(from, end - from);
            from = end;
        }
    }
    return out.join(QLatin1Char('\n'));
}

}  // namespace platform
