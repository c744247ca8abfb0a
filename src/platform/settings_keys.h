#pragma once
// Where the editor's settings live in the per-user store. The names are those
// that earlier versions wrote, misspellings included, so stored settings carry over.

#include <QString>

namespace keys {

inline const QString App = QStringLiteral("KazahanaSoft");
inline const QString Section = QStringLiteral("Tamayura");
inline const QString SizeSection = QStringLiteral("Tamayure");  // the remembered window size only

inline const QString Top = QStringLiteral("Top");
inline const QString Left = QStringLiteral("Left");
inline const QString Width = QStringLiteral("Width");
inline const QString Height = QStringLiteral("Height");
inline const QString Orikaesi = QStringLiteral("Orikaesi");  // word wrap
inline const QString Font = QStringLiteral("Font");
inline const QString FontSize = QStringLiteral("FontSize");
inline const QString Mode = QStringLiteral("Mode");
inline const QString UseDefoult = QStringLiteral("UseDefoult");
inline const QString Narasu = QStringLiteral("Narasu");          // master sound switch; + digit: per class
inline const QString NarasuName = QStringLiteral("NarasuName");  // + class digit: the WAV path
inline const QString Dance = QStringLiteral("Dance");            // + class digit: shooting flag
inline const QString NextAps = QStringLiteral("NextAps");        // helper application for large files

inline QString perClass(const QString& stem, int keyClass) { return stem + QString::number(keyClass); }

}  // namespace keys
