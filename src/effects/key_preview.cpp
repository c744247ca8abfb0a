#include "effects/key_preview.h"

#include "platform/codepage.h"
#include "platform/edit_view.h"
#include "platform/services.h"

#include <QLabel>

namespace effects {

KeyClass classify(qint16 code) {
    switch (code) {
    case 8: return Backspace;
    case 32: return Space;
    case 13: return Return;
    default: return (code < 0 || code > 255) ? FullWidth : Other;
    }
}

KeyPreview::KeyPreview(CardControls controls, CardState state, SoundTables sounds, platform::Services& services,
                       std::function<int()> inputMode, std::function<void(qint32)> shoot, TitleCard& card)
    : c_(controls), s_(state), sounds_(sounds), services_(services), inputMode_(std::move(inputMode)),
      shoot_(std::move(shoot)), card_(card) {}

void KeyPreview::queue(const QString& character) {
    // The first character of a run brings the panel up; every queued character
    // restarts the sequencer's taking, so none waits for a later keystroke.
    if (s_.pendingText.isEmpty()) c_.picCard->setVisible(s_.cardOn != 0);
    s_.pendingText += character;
    s_.cardTicks = 0;
    c_.Timer3->setEnabled(true);
}

void KeyPreview::onCharacter(const QString& character) {
    const KeyClass keyClass = classify(platform::characterCode(character));
    const bool direct = inputMode_() == platform::EditView::kDirectInput;

    switch (keyClass) {
    case Return:
        if (!direct) return;  // the input method's own Return: nothing at all
        break;
    case Other:
        if (!s_.pendingText.isEmpty() || !direct) {
            queue(character);
            return;
        }
        break;
    case FullWidth:
        queue(character);
        return;
    default:
        break;
    }

    if (sounds_.enabled(keyClass)) services_.playSound(sounds_.soundFiles[keyClass]);
    shoot_(keyClass);
    if (!c_.Timer3->isEnabled() && keyClass == Other) {
        c_.picCard->setVisible(s_.cardOn != 0);
        c_.lblCard->setText(character);
        c_.lblCard->show();
        card_.startFlash();
    }
}

}  // namespace effects
