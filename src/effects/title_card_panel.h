#pragma once
// The title card: a black panel over the status strip. The keystroke feedback flashes a
// typed character on it for a moment; full-width characters (and any while the
// input method composes) are queued and come out one per tick of its card timer,
// each with the full-width class's sound, and when the queue runs dry the whole
// run is shown at once (in Card mode) before the card goes. It shows only in Card
// mode; in the other modes it runs unseen, with its sounds and shots.

#include "editor/input_mode.h"
#include "platform/twips.h"

#include <QFrame>
#include <QString>

#include <memory>

class QLabel;

namespace platform {
class Clock;
class SoundOutput;
class Timer;
}  // namespace platform

namespace effects {

class EffectSettings;

class TitleCardPanel : public QFrame {
    Q_OBJECT
public:
    // Laid out in `twips`.
    TitleCardPanel(QWidget* parent, platform::Clock& clock, platform::SoundOutput& sound, platform::Twips twips,
                   const EffectSettings& settings);
    ~TitleCardPanel() override;

    // Card mode shows the panel; a card running at the change shows or hides at once.
    void setMode(qint16 mode);
    bool inCardMode() const { return cardMode_; }
    // The shown view's: in direct input a flash keeps the panel a moment longer.
    void setInputMode(editor::InputMode mode) { inputMode_ = mode; }

    // Queues a character for the card timer; the first of a run brings the panel up.
    void queue(const QString& character);
    bool hasQueued() const { return !pendingText_.isEmpty(); }
    bool isRunning() const;  // the card timer is taking or showing a run
    // Flashes one character for a moment.
    void flash(const QString& character);

    // Lays the panel over the strip at `top` (twips), as wide as the client area.
    void layOut(int top, int width);

    // What it shows and holds, for the tests.
    QLabel* label() const { return label_; }
    QLabel* half(int i) const { return halves_[i]; }
    const QString& queued() const { return pendingText_; }
    const QString& run() const { return runText_; }
    qint32 ticksAfterRun() const { return ticks_; }
    const platform::Timer& flashTimer() const { return *flashTimer_; }
    const platform::Timer& cardTimer() const { return *cardTimer_; }

signals:
    // A character came out of the queue, or the queue ran dry, and a full-width key shoots.
    void shot();

private:
    void onCardTick();
    void onFlashTick();
    void startFlash();
    void finalDisplay();

    platform::Clock& clock_;
    platform::SoundOutput& sound_;
    const platform::Twips twips_;
    const EffectSettings& settings_;
    editor::InputMode inputMode_ = editor::InputMode::Direct;
    bool cardMode_ = false;
    QString pendingText_;       // queued, not yet shown
    qint32 ticks_ = 0;          // ticks since the queue ran dry; 0 while it is taking
    QString runText_;           // what the run has shown so far
    QWidget* inner_ = nullptr;  // the inside of the border, where the captions' places count from
    QLabel* label_ = nullptr;
    QLabel* halves_[2] = {};
    std::unique_ptr<platform::Timer> flashTimer_, cardTimer_;
};

}  // namespace effects
