#pragma once
// What the targets that run real widgets share: one offscreen application for the
// whole run, and how an edit view holds the line breaks of a text.

#include <QApplication>
#include <QString>

namespace fuzz {

// Called once, from LLVMFuzzerInitialize.
inline void startWidgets() {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "tamayura_fuzz";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
}

// What the view holds of a text: every CR LF, lone LF and lone CR is the document's break.
inline QString held(const QString& text, const QString& lineBreak) {
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n')) {
            out += lineBreak;
            ++i;
        } else if (text[i] == QLatin1Char('\r') || text[i] == QLatin1Char('\n')) {
            out += lineBreak;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace fuzz
