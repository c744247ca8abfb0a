#include "effects/modes.h"

#include <QDir>

namespace effects {
namespace {

// Each mode's sound name (a WAV of the program's directory), sound flag and shooting
// flag, by key class: Backspace, Space, Return, full-width, other.
struct Defaults {
    const char* sounds[kKeyClassCount];
    qint32 soundFlags[kKeyClassCount];
    qint32 shootFlags[kKeyClassCount];
};
constexpr Defaults kDefaults[] = {
    {{"baang", "baang", "baang", "baang", "baang"}, {0, 0, 1, 1, 1}, {0, 0, 1, 1, 1}},  // Guilty
    {{"kasha", "kasha", "chara", "kasha", "kasha"}, {0, 0, 1, 1, 1}, {0, 0, 0, 0, 0}},  // Card
    {{"kasha", "kasha", "kasha", "kasha", "kasha"}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}},  // Normal
};

}  // namespace

EffectTables modeDefaults(qint16 mode, const QString& programDirectory) {
    const bool known = mode >= Guilty && mode <= Normal;
    EffectTables tables;
    for (int i = 0; i < kKeyClassCount; ++i) {
        const QString name = known ? QString::fromLatin1(kDefaults[mode].sounds[i]) : QString();
        tables.soundFiles[i] = programDirectory + QDir::separator() + name + QStringLiteral(".wav");
        tables.soundFlags[i] = known ? kDefaults[mode].soundFlags[i] : 0;
        tables.shootFlags[i] = known ? kDefaults[mode].shootFlags[i] : 0;
    }
    return tables;
}

}  // namespace effects
