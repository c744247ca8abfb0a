#pragma once
// The effects' settings, with one owner: the mode, whether each mode brings its
// default tables, the tables of sounds and shots per key class, and the master sound
// switch. The strip, the figure, the title card, the keystroke feedback and the settings
// dialog read them here and follow its signals.

#include "effects/effect_tables.h"
#include "effects/modes.h"

#include <QObject>
#include <QString>

namespace effects {

class EffectSettings : public QObject {
    Q_OBJECT
public:
    // `programDirectory` holds the default sounds.
    explicit EffectSettings(QString programDirectory, QObject* parent = nullptr);

    qint16 mode() const { return mode_; }
    // Any number, as an edited settings file may hold: one outside the cycle styles
    // nothing and stays. With the defaults in use, the mode's tables come along. The
    // look is applied again also when the mode stays the same.
    void setMode(qint16 mode);
    // The next of the cycle Guilty, Card, Normal, Guilty. Only an exact Normal wraps, so
    // an odd mode stays odd; the top of the 16-bit range wraps too rather than overflow.
    void advanceMode();

    // Non-zero: each mode brings its default tables (kept as stored, "0" or "1" as a rule).
    qint32 useDefaults() const { return useDefaults_; }
    void setUseDefaults(qint32 use) { useDefaults_ = use; }

    const EffectTables& tables() const { return tables_; }
    void setTables(const EffectTables& tables) { tables_ = tables; }
    // A mode's default tables; a mode outside the tables gets paths with no name and no flags.
    EffectTables defaultsFor(qint16 mode) const;

    // The master switch, combined bit by bit with a class's flag (kept as stored).
    qint32 soundSwitch() const { return soundSwitch_; }
    void setSoundSwitch(qint32 on);

    // What a key of this class does now.
    bool plays(int keyClass) const { return tables_.plays(soundSwitch_, keyClass); }
    const QString& soundFile(int keyClass) const { return tables_.soundFiles[keyClass]; }
    bool shoots(int keyClass) const;

signals:
    // Also when set to the mode it was in: the look is applied again.
    void modeChanged(qint16 mode);
    void soundSwitchChanged(qint32 on);

private:
    QString programDirectory_;
    qint16 mode_ = Guilty;
    qint32 useDefaults_ = 0;
    qint32 soundSwitch_ = 0;
    EffectTables tables_;
};

}  // namespace effects
