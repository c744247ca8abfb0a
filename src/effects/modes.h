#pragma once
// The three modes and the default tables each brings: its sound, its sound flag and
// its shooting flag per key class.

#include "effects/effect_tables.h"

#include <QString>

namespace effects {

enum Mode : qint16 { Guilty = 0, Card = 1, Normal = 2 };

// A mode's defaults; the sounds lie in `programDirectory`. A mode outside the tables
// (an edited settings store) gets a path with no name and every flag 0.
EffectTables modeDefaults(qint16 mode, const QString& programDirectory);

// The status strip's height in twips per mode; also the card panel's height.
constexpr int kTallStrip = 615;
constexpr int kLowStrip = 240;

}  // namespace effects
