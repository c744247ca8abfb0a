#include "effects/title_card.h"

#include "platform/edit_view.h"
#include "platform/services.h"

#include <QLabel>

#include <cmath>

namespace effects {

namespace {
constexpr int kFlashMs = 50;
constexpr int kFlashTailMs = 400;
constexpr int kFinalTickMs = 200;
constexpr int kFinalDisplayTick = 2;
constexpr int kHideAfterTick = 18;
}  // namespace

TitleCard::TitleCard(CardControls controls, CardState state, SoundTables sounds, platform::Services& services,
                     std::function<int()> inputMode, std::function<void(qint32)> shoot)
    : c_(controls), s_(state), sounds_(sounds), services_(services), inputMode_(std::move(inputMode)),
      shoot_(std::move(shoot)) {}

void TitleCard::startFlash() {
    c_.Timer2->setInterval(kFlashMs);
    c_.Timer2->setEnabled(true);
}

void TitleCard::finalDisplay() {
    if (sounds_.enabled(Return)) services_.playSound(sounds_.soundFiles[Return]);
    c_.Timer3->setInterval(kFinalTickMs);

    // Measured in the card font; a run too wide for one line is split in two halves.
    const int width = services_.textWidthTwips(s_.cardText, c_.lblTest->font());
    c_.lblTest->setText(s_.cardText);
    const int cardWidth = qRound(c_.lblCard->width() * services_.twipsPerPixelX());
    if (width > cardWidth) {
        const qsizetype n = s_.cardText.size();
        const qsizetype first = n / 2 + n % 2;
        c_.lblDBAll[0]->setText(s_.cardText.left(first));
        c_.lblDBAll[1]->setText(s_.cardText.right(n / 2));
        c_.lblDBAll[0]->show();
        c_.lblDBAll[1]->show();
    } else {
        c_.lblCard->setText(s_.cardText);
        c_.lblCard->show();
    }
    s_.cardText.clear();
}

void TitleCard::Timer3_Timer() {
    if (s_.cardTicks > 0) {
        if (s_.cardOn != 0) {
            ++s_.cardTicks;
            if (s_.cardTicks == kFinalDisplayTick) finalDisplay();
        } else {
            s_.cardText.clear();
            c_.Timer3->setEnabled(false);
        }
        if (s_.cardTicks > kHideAfterTick) {
            c_.picCard->hide();
            c_.lblDBAll[0]->hide();
            c_.lblDBAll[1]->hide();
            c_.Timer3->setEnabled(false);
            c_.lblCard->hide();
        }
        return;
    }

    if (!s_.pendingText.isEmpty()) {
        c_.lblDBAll[0]->hide();
        c_.lblDBAll[1]->hide();
        c_.picCard->setVisible(s_.cardOn != 0);
        // A surrogate pair is one character.
        const qsizetype n = (s_.pendingText.at(0).isHighSurrogate() && s_.pendingText.size() > 1) ? 2 : 1;
        const QString character = s_.pendingText.left(n);
        s_.cardText += character;
        c_.lblCard->setText(character);
        s_.pendingText.remove(0, n);
        if (sounds_.enabled(FullWidth)) services_.playSound(sounds_.soundFiles[FullWidth]);
        c_.lblCard->show();
        c_.lblCard->repaint();
        startFlash();
        const double r = services_.random();
        // Rounded to the nearest millisecond, a half to the even neighbour.
        c_.Timer3->setInterval(int(std::nearbyint((s_.cardOn != 0 ? 150 : 50) + 70 * r)));
    } else {
        s_.cardTicks = 1;
    }
    shoot_(FullWidth);
}

void TitleCard::Timer2_Timer() {
    // The caption's own visibility: the panel may be hidden outside Card mode.
    if (!c_.lblCard->isHidden()) {
        c_.lblCard->hide();
        c_.Timer2->setInterval(kFlashTailMs);
        // In direct input the panel stays a moment longer; while composing the sequencer decides.
        if (inputMode_() != platform::EditView::kDirectInput) c_.Timer2->setEnabled(false);
    } else {
        c_.picCard->hide();
        c_.Timer2->setInterval(kFlashMs);
        c_.Timer2->setEnabled(false);
    }
}

}  // namespace effects
