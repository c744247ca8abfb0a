#pragma once
// Every character typed into the document passes here first, before the edit
// view takes it: it is sorted into its key class, then either queued for the
// title card or answered at once with its sound, a shot and a flash.

#include "effects/effect_tables.h"
#include "editor/input_mode.h"

#include <QString>

#include <functional>

namespace platform {
class Services;
}

namespace effects {

class Figure;
class TitleCardPanel;

// The class of a character code; codes below 0 or above 255 are double-byte.
KeyClass classify(qint16 code);

class KeyPreview {
public:
    // `inputMode` is the shown view's input mode.
    KeyPreview(platform::Services& services, KeySounds sounds, std::function<editor::InputMode()> inputMode,
               TitleCardPanel& card, Figure& figure);

    // One character event; the character is never consumed or changed.
    void onCharacter(const QString& character);

private:
    platform::Services& services_;
    KeySounds sounds_;
    std::function<editor::InputMode()> inputMode_;
    TitleCardPanel& card_;
    Figure& figure_;
};

}  // namespace effects
