#pragma once
// The editor names the faces of a Japanese desktop ("ＭＳ ゴシック" and friends) in
// its code and settings; these substitutions map them to faces this system has.

#include <QFont>
#include <QString>

namespace platform {

// A font of the given face, size in points (fractions allowed) and weight. The first
// call registers the substitutions, so every window's fonts and those the settings
// name afterwards find their faces.
QFont makeFont(const QString& family, double pointSize, bool bold = false);

}  // namespace platform
