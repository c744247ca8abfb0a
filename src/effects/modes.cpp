#include "effects/modes.h"

#include "effects/card_colours.h"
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

ModeChanger::ModeChanger(qint16& mode, const qint32& useDefaults, qint16& cardOn, EffectTables& tables,
                         Strip strip, platform::Twips twips, std::function<QString()> programDirectory,
                         std::function<void()> resizeLayout)
    : mode_(mode), useDefaults_(useDefaults), cardOn_(cardOn), tables_(tables), strip_(strip),
      twips_(twips), programDirectory_(std::move(programDirectory)), resizeLayout_(std::move(resizeLayout)) {}

void ModeChanger::styleStrip(const QColor& text, const QColor& background, int heightTwips) {
    QLabel* label = strip_.statusLabel;
    setColours(label, text, background);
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
        cardOn_ = 0;
        break;
    case Card:
        styleStrip(kCardText, kCardBackground, kTallStrip);
        cardOn_ = -1;
        strip_.figure->setVisible(false);
        break;
    default:
        break;
    }

    // A running card is shown or hidden at once by the new mode.
    if (strip_.cardTimer->isEnabled()) strip_.cardPanel->setVisible(cardOn_ != 0);

    resizeLayout_();

    if (useDefaults_ != 0) loadModeDefaults(mode_, programDirectory_(), tables_);
}

}  // namespace effects
