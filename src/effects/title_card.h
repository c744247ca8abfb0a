#pragma once
// The title card: queued characters come out one per tick of cardTimer, each
// flashed large on the black panel with the full-width class's sound; when the
// queue runs dry the whole run is shown at once (Card mode only) and the card goes.
// flashTimer keeps each single flash short.

#include "effects/effect_tables.h"

#include <QString>

#include <functional>

class QLabel;
class QWidget;

namespace platform {
class Services;
class Timer;
}

namespace effects {

// The per-class sound settings, read by every part that plays a keystroke's sound.
struct SoundTables {
    const qint32& soundSwitch;
    const EffectTables& tables;

    bool enabled(int keyClass) const { return tables.plays(soundSwitch, keyClass); }
    const QString& file(int keyClass) const { return tables.soundFiles[keyClass]; }
};

// The card's share of the window's effect state.
struct CardState {
    QString& pendingText;
    qint32& cardTicks;
    QString& cardText;
    const qint16& cardOn;
};

struct CardControls {
    QWidget* cardPanel;
    QLabel* cardLabel;
    QLabel* cardHalves[2];
    QLabel* cardMeasure;
    platform::Timer* flashTimer;
    platform::Timer* cardTimer;
};

// What the key preview and the title card both work with.
struct CardContext {
    CardControls c;
    CardState s;
    SoundTables sounds;
    platform::Services& services;
    std::function<int()> inputMode;    // the current view's input mode
    std::function<void(qint32)> shoot;  // the pose animation's shoot
};

class TitleCard {
public:
    explicit TitleCard(CardContext context) : x_(std::move(context)) {}

    void onCardTick();
    void onFlashTick();

    // Shows one character on the card for a moment (also the key preview's flash).
    void startFlash();

private:
    void finalDisplay();

    CardContext x_;
};

}  // namespace effects
