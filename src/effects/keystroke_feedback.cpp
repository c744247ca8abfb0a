/*
 * Sorts a typed character into its key class and either queues it on the title card or answers at
 * once with sound, shot and flash. The choice rests on the class, the current input mode and
 * whether the card has characters queued.
 */
#include "effects/keystroke_feedback.h"

#include "effects/effect_settings.h"
#include "effects/figure.h"
#include "effects/title_card_panel.h"
#include "platform/services.h"
#include "text/codepage.h"

namespace effects {

KeyClass classify(qint16 code) {
    switch (code) {
    case 8:
        return Backspace;
    case 32:
        return Space;
    case 13:
        return Return;
    default:
        // As a qint16, a double-byte code such as 0x82A0 is negative (-32096), hence the test
        // below 0.
        return (code < 0 || code > 255) ? FullWidth : Other;
    }
}

KeystrokeFeedback::KeystrokeFeedback(platform::SoundOutput& sound, const EffectSettings& settings, TitleCardPanel& card,
                                     Figure& figure, QObject* parent)
    : QObject(parent), sound_(sound), settings_(settings), card_(card), figure_(figure) {}

void KeystrokeFeedback::onCharacter(const QString& character) {
    const KeyClass keyClass = classify(text::characterCode(character));
    const bool direct = inputMode_ == editor::InputMode::Direct;

    switch (keyClass) {
    case Return:
        if (!direct) return;  // the input method's own Return: nothing at all
        break;
    case Other:
        // While characters are queued, a directly typed one joins them instead of being answered
        // ahead of them.
        if (card_.hasQueued() || !direct) {
            card_.queue(character);
            return;
        }
        break;
    case FullWidth:
        card_.queue(character);
        return;
    // Backspace and Space are answered at once in either input mode.
    default:
        break;
    }

    if (settings_.plays(keyClass)) sound_.playSound(settings_.soundFile(keyClass));
    if (settings_.shoots(keyClass)) figure_.hit();
    if (!card_.isRunning() && keyClass == Other) card_.flash(character);
}

}  // namespace effects
