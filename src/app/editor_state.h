#pragma once
// The editor-wide state: one instance for the run, read and written by every part.

#include "effects/effect_tables.h"

struct EditorState {
    effects::EffectTables effects;
    qint32 soundSwitch = 0;  // the master sound switch
    qint16 mode = 0;         // effects::Mode
    qint32 useDefaults = 0;  // load the mode's defaults on every mode change
};
