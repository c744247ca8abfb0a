#pragma once
// Every character typed into the document passes here first, before the edit
// view takes it: it is sorted into its key class, then either queued for the
// title card or answered at once with its sound, a shot and a flash.

#include "effects/title_card.h"

namespace effects {

// The class of a character code; codes below 0 or above 255 are double-byte.
KeyClass classify(qint16 code);

class KeyPreview {
public:
    KeyPreview(CardContext context, TitleCard& card) : x_(std::move(context)), card_(card) {}

    // One character event; the character is never consumed or changed.
    void onCharacter(const QString& character);

private:
    void queue(const QString& character);

    CardContext x_;
    TitleCard& card_;
};

}  // namespace effects
