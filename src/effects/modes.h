#pragma once
// The three modes, their default effect tables and the mode-change command.

#include "effects/effect_tables.h"
#include "platform/twips.h"

#include <QColor>
#include <QString>


class QLabel;
class QWidget;

namespace effects {

class TitleCardPanel;

enum Mode : qint16 { Guilty = 0, Card = 1, Normal = 2 };

// Fifteen five-letter sound names, then the default sound and shooting flag of
// each mode and class, mode 0's five classes first.
inline const QString SOUND_NAMES = QStringLiteral(
    "baangbaangbaangbaangbaangkashakashacharakashakashakashakashakashakashakasha");
inline const QString SOUND_DEFAULTS = QStringLiteral("001110011100000");
inline const QString SHOOT_DEFAULTS = QStringLiteral("001110000000000");

// Overwrites the tables with mode m's defaults. A mode outside the tables (an
// edited settings store) gets a path with no name and every flag 0.
void loadModeDefaults(qint16 m, const QString& programDirectory, EffectTables& tables);

// The strip's height in twips per mode; also the card panel's height.
constexpr int kTallStrip = 615;
constexpr int kLowStrip = 240;

// The mode-change command: advances the mode one step of the cycle, restyles the
// status strip for it and tells the title card.
class ModeChanger {
public:
    struct Strip {
        QLabel* statusStrip;
        QWidget* figure;
        QColor windowText;        // the main window's own colours, which the
        QColor windowBackground;  // Guilty and Normal strips take over
    };

    // `programDirectory` holds the default sounds.
    ModeChanger(qint16& mode, const qint32& useDefaults, EffectTables& tables, Strip strip, TitleCardPanel& card,
                platform::Twips twips, QString programDirectory);

    // The window lays itself out again afterwards, for the strip's new height.
    void advanceMode();
    // The strip's height in twips as the last mode set it; a mode outside the cycle keeps it.
    int stripHeight() const { return stripHeight_; }

private:
    void styleStrip(const QColor& text, const QColor& background, int heightTwips);

    qint16& mode_;
    const qint32& useDefaults_;
    EffectTables& tables_;
    Strip strip_;
    TitleCardPanel& card_;
    platform::Twips twips_;
    QString programDirectory_;
    int stripHeight_;
};

}  // namespace effects
