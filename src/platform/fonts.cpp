/*
 * Builds fonts by face name, after filling Qt's application-wide substitution table, which also
 * serves fonts constructed elsewhere from then on.
 */
#include "platform/fonts.h"

#include <QStringList>

#include <mutex>

namespace platform {

namespace {

void registerFontSubstitutions() {
    // Concurrent first callers wait here until the table is filled, so none goes on with half of
    // it.
    static std::once_flag once;
    std::call_once(once, [] {
        // Substitutes are tried in the order listed, and only when the named face itself is not
        // installed.
        QFont::insertSubstitutions(QStringLiteral("ＭＳ ゴシック"),
                                   QStringList{QStringLiteral("MS Gothic"), QStringLiteral("IPAGothic"),
                                               QStringLiteral("Noto Sans Mono CJK JP")});
        QFont::insertSubstitutions(QStringLiteral("ＭＳ Ｐ明朝"),
                                   QStringList{QStringLiteral("MS PMincho"), QStringLiteral("IPAPMincho"),
                                               QStringLiteral("Noto Serif CJK JP")});
        QFont::insertSubstitutions(QStringLiteral("ＭＳ Ｐゴシック"),
                                   QStringList{QStringLiteral("MS PGothic"), QStringLiteral("IPAPGothic"),
                                               QStringLiteral("Noto Sans CJK JP")});
        QFont::insertSubstitutions(QStringLiteral("Courier New"),
                                   QStringList{QStringLiteral("Liberation Mono"), QStringLiteral("DejaVu Sans Mono")});
    });
}

}  // namespace

QFont makeFont(const QString& family, double pointSize, bool bold) {
    registerFontSubstitutions();
    QFont f(family);
    // Keeps fractions such as 10.5; Qt refuses zero or less with a warning, leaving the default
    // size.
    f.setPointSizeF(pointSize);
    f.setBold(bold);
    return f;
}

}  // namespace platform
