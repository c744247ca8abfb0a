#pragma once
// The keys of the per-user settings file. The names are those that earlier versions
// wrote, romanized Japanese and misspellings included, so stored settings carry over;
// only settings_file.cpp reads and writes them.

#include <QString>

namespace keys {

inline const QString App = QStringLiteral("KazahanaSoft");
inline const QString Section = QStringLiteral("Tamayura");
inline const QString SizeSection = QStringLiteral("Tamayure");  // sic; the remembered window size only

inline const QString Top = QStringLiteral("Top");
inline const QString Left = QStringLiteral("Left");
inline const QString Width = QStringLiteral("Width");
inline const QString Height = QStringLiteral("Height");
inline const QString Orikaesi = QStringLiteral("Orikaesi");  // "wrap around": word wrap on or off
inline const QString Font = QStringLiteral("Font");
inline const QString FontSize = QStringLiteral("FontSize");
inline const QString Mode = QStringLiteral("Mode");  // the effect mode: 0 Guilty, 1 Card, 2 Normal
inline const QString UseDefoult = QStringLiteral("UseDefoult");  // "use default": load a mode's default tables
inline const QString Narasu = QStringLiteral("Narasu");          // "sound it": master switch; + class digit: that class's flag
inline const QString NarasuName = QStringLiteral("NarasuName");  // + class digit: the WAV path
inline const QString Dance = QStringLiteral("Dance");            // + class digit: whether that class shoots the figure
inline const QString NextAps = QStringLiteral("NextAps");        // "next application": the helper for files too large

inline QString perClass(const QString& stem, int keyClass) { return stem + QString::number(keyClass); }

}  // namespace keys
