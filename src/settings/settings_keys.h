#pragma once
// The keys of the per-user settings file. The stored strings are those that earlier
// versions wrote, romanized Japanese and misspellings included, so stored settings
// carry over; only settings_file.cpp reads and writes them.

#include <QString>

namespace keys {

inline const QString Company = QStringLiteral("KazahanaSoft");
inline const QString Section = QStringLiteral("Tamayura");
inline const QString SizeSection = QStringLiteral("Tamayure");  // sic; the remembered window size only

inline const QString Top = QStringLiteral("Top");
inline const QString Left = QStringLiteral("Left");
inline const QString Width = QStringLiteral("Width");
inline const QString Height = QStringLiteral("Height");
inline const QString WordWrap = QStringLiteral("Orikaesi");
inline const QString FontName = QStringLiteral("Font");
inline const QString FontSize = QStringLiteral("FontSize");
inline const QString Mode = QStringLiteral("Mode");               // the effect mode: 0 Guilty, 1 Card, 2 Normal
inline const QString UseDefaults = QStringLiteral("UseDefoult");  // load a mode's default tables
// Alone: the master sound switch; with a key class's digit: whether that class plays.
inline const QString Sound = QStringLiteral("Narasu");
inline const QString SoundFile = QStringLiteral("NarasuName");     // + class digit: the WAV path
inline const QString Shoots = QStringLiteral("Dance");             // + class digit: whether that class shoots
inline const QString LargeFileHelper = QStringLiteral("NextAps");  // the program for files too large to open

inline QString perClass(const QString& stem, int keyClass) { return stem + QString::number(keyClass); }

}  // namespace keys
