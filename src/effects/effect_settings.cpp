#include "effects/effect_settings.h"

#include <limits>

namespace effects {

EffectSettings::EffectSettings(QString programDirectory, QObject* parent)
    : QObject(parent), programDirectory_(std::move(programDirectory)) {}

void EffectSettings::setMode(qint16 mode) {
    mode_ = mode;
    // The tables are replaced before modeChanged goes out, so a directly connected slot already
    // reads the new ones.
    if (useDefaults_ != 0) setTables(defaultsFor(mode_));
    emit modeChanged(mode_);
}

void EffectSettings::setSoundSwitch(qint32 on) {
    soundSwitch_ = on;
    emit soundSwitchChanged(on);
}

void EffectSettings::advanceMode() {
    setMode((mode_ == Normal || mode_ == std::numeric_limits<qint16>::max()) ? qint16(Guilty) : qint16(mode_ + 1));
}

EffectTables EffectSettings::defaultsFor(qint16 mode) const { return modeDefaults(mode, programDirectory_); }

bool EffectSettings::shoots(int keyClass) const {
    return keyClass >= 0 && keyClass < kKeyClassCount && tables_.shootFlags[keyClass] != 0;
}

}  // namespace effects
