#pragma once
// Every character typed into the document passes here first, before the edit
// view takes it: it is sorted into its key class, then either queued for the
// title card or answered at once with its sound, a shot and a flash.

#include "effects/title_card.h"

#include <functional>

namespace effects {

// The class of a character code; codes below 0 or above 255 are double-byte.
KeyClass classify(qint16 code);

class KeyPreview {
public:
    KeyPreview(CardControls controls, CardState state, SoundTables sounds, platform::Services& services,
               std::function<int()> inputMode, std::function<void(qint32)> shoot, TitleCard& card);

    // One character event; the character is never consumed or changed.
    void onCharacter(const QString& character);

private:
    void queue(const QString& character);

    CardControls c_;
    CardState s_;
    SoundTables sounds_;
    platform::Services& services_;
    std::function<int()> inputMode_;
    std::function<void(qint32)> shoot_;
    TitleCard& card_;
};

}  // namespace effects
