#pragma once
// A message box shows its text at most about half a screen wide, breaking lines at
// spaces; a long path has none, and the box would run off the screen and cut it.

#include <QString>

class QFontMetrics;

namespace platform {

// `text` with each line that is wider than `width` pixels broken into lines that fit,
// after a folder's "/" where one is near the end of the room, else between characters
// (never inside one).
QString wrapLongLines(const QString& text, const QFontMetrics& metrics, int width);

}  // namespace platform
