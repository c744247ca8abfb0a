#include "effects/modes.h"

#include "effects/card_colours.h"
#include "effects/title_card_panel.h"
#include "platform/services.h"

#include <QDir>
#include <QLabel>

namespace effects {
namespace {

// The characters of a table from a 1-based position; empty wherever the
// position lies outside the table.
QString tableText(const QString& table, int position, int length) {
    if (position < 1 || position > table.size()) return QString();
    return table.mid(position - 1, length);
}

qint32 tableFlag(const QString& table, int position) {
    const QString digit = tableText(table, position, 1);
    return digit == QLatin1String("1") ? 1 : 0;
}

}  // namespace

void loadModeDefaults(qint16 m, const QString& programDirectory, EffectTables& tables) {
    for (int i = 0; i < kKeyClassCount; ++i) {
        tables.soundFiles[i] = programDirectory + QDir::separator() +
                               tableText(SOUND_NAMES, m * 25 + i * 5 + 1, 5) + QStringLiteral(".wav");
        tables.soundFlags[i] = tableFlag(SOUND_DEFAULTS, m * 5 + i + 1);
        tables.shootFlags[i] = tableFlag(SHOOT_DEFAULTS, m * 5 + i + 1);
    }
}

ModeChanger::ModeChanger(qint16& mode, const qint32& useDefaults, EffectTables& tables, Strip strip,
                         TitleCardPanel& card, platform::Twips twips, QString programDirectory)
    : mode_(mode), useDefaults_(useDefaults), tables_(tables), strip_(strip), card_(card), twips_(twips),
      programDirectory_(std::move(programDirectory)), stripHeight_(kTallStrip) {}

void ModeChanger::styleStrip(const QColor& text, const QColor& background, int heightTwips) {
    QLabel* label = strip_.statusStrip;
    setColours(label, text, background);
    stripHeight_ = heightTwips;
    label->resize(label->width(), twips_.toPixelsY(heightTwips));
}

void ModeChanger::advanceMode() {
    // Only an exact 3 wraps, so an edited store's odd mode stays odd; the top of
    // the 16-bit range wraps too rather than overflow.
    mode_ = (mode_ == 2 || mode_ == 32767) ? 0 : qint16(mode_ + 1);

    switch (mode_) {
    case Guilty:
    case Normal:
        styleStrip(strip_.windowText, strip_.windowBackground, mode_ == Guilty ? kTallStrip : kLowStrip);
        strip_.figure->setVisible(mode_ == Guilty);
        card_.setCardMode(false);
        break;
    case Card:
        styleStrip(kCardText, kCardBackground, kTallStrip);
        card_.setCardMode(true);
        strip_.figure->setVisible(false);
        break;
    default:
        // A mode outside the cycle (an edited file) changes nothing, but a running card
        // is shown or hidden again by the mode it had.
        card_.setCardMode(card_.inCardMode());
        break;
    }

    if (useDefaults_ != 0) loadModeDefaults(mode_, programDirectory_, tables_);
}

}  // namespace effects
