#pragma once
// The sound and the shot of each key class: what every keystroke's feedback looks up.

#include "effects/key_class.h"

#include <QString>

namespace effects {

struct EffectTables {
    QString soundFiles[kKeyClassCount];      // the WAV each class plays
    qint32 soundFlags[kKeyClassCount] = {};  // combined bit by bit with the master switch
    qint32 shootFlags[kKeyClassCount] = {};  // non-zero shoots the figure

    // A class plays only where its flag shares a bit with the master switch, so a stored 2 stays silent.
    bool plays(qint32 soundSwitch, int keyClass) const { return (soundSwitch & soundFlags[keyClass]) != 0; }
};

}  // namespace effects
