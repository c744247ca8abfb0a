#pragma once
// Every character typed into the document passes here first, before the edit view
// takes it: it is sorted into its key class, then either queued for the title card
// or answered at once with its sound, a shot at the figure and a flash.

#include "editor/input_mode.h"
#include "effects/key_class.h"

#include <QObject>
#include <QString>

namespace platform {
class SoundOutput;
}

namespace effects {

class EffectSettings;
class Figure;
class TitleCardPanel;

// The class of a character code; codes below 0 or above 255 are double-byte.
KeyClass classify(qint16 code);

class KeystrokeFeedback : public QObject {
    Q_OBJECT
public:
    KeystrokeFeedback(platform::SoundOutput& sound, const EffectSettings& settings, TitleCardPanel& card,
                      Figure& figure, QObject* parent = nullptr);

    // One character, before the view takes it; it is never consumed or changed.
    void onCharacter(const QString& character);
    // The shown view's input mode: composing characters go to the card.
    void setInputMode(editor::InputMode mode) { inputMode_ = mode; }

private:
    platform::SoundOutput& sound_;
    const EffectSettings& settings_;
    TitleCardPanel& card_;
    Figure& figure_;
    editor::InputMode inputMode_ = editor::InputMode::Direct;
};

}  // namespace effects
