#pragma once
// The editor names the faces of a Japanese desktop ("ＭＳ ゴシック" and friends) in
// its code and settings; these substitutions map them to faces this system has.

#include <QFont>
#include <QString>

namespace platform {

void registerFontSubstitutions();  // once per run; later calls do nothing

// A font of the given face, size in points (fractions allowed) and weight.
QFont makeFont(const QString& family, double pointSize, bool bold = false);

}  // namespace platform
