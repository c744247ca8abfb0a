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

void KeyPreview::queue(const QString& character) {
    // The first character of a run brings the panel up; every queued character
    // restarts the sequencer's taking, so none waits for a later keystroke.
    if (x_.s.pendingText.isEmpty()) x_.c.cardPanel->setVisible(x_.s.cardOn != 0);
    x_.s.pendingText += character;
    x_.s.cardTicks = 0;
    x_.c.cardTimer->setEnabled(true);
}

void KeyPreview::onCharacter(const QString& character) {
    const KeyClass keyClass = classify(platform::characterCode(character));
    const bool direct = x_.inputMode() == platform::EditView::kDirectInput;

    switch (keyClass) {
    case Return:
        if (!direct) return;  // the input method's own Return: nothing at all
        break;
    case Other:
        if (!x_.s.pendingText.isEmpty() || !direct) {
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

    if (x_.sounds.enabled(keyClass)) x_.services.playSound(x_.sounds.file(keyClass));
    x_.shoot(keyClass);
    if (!x_.c.cardTimer->isEnabled() && keyClass == Other) {
        x_.c.cardPanel->setVisible(x_.s.cardOn != 0);
        x_.c.cardLabel->setText(character);
        x_.c.cardLabel->show();
        card_.startFlash();
    }
}

}  // namespace effects
