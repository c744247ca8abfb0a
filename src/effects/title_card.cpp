#include "effects/title_card.h"

#include "platform/codepage.h"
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

void TitleCard::startFlash() {
    x_.c.flashTimer->setInterval(kFlashMs);
    x_.c.flashTimer->setEnabled(true);
}

void TitleCard::finalDisplay() {
    if (x_.sounds.enabled(Return)) x_.services.playSound(x_.sounds.file(Return));
    x_.c.cardTimer->setInterval(kFinalTickMs);

    // Measured in the card font; a run too wide for one line is split in two halves.
    const int width = x_.services.textWidthTwips(x_.s.cardText, x_.c.cardMeasure->font());
    x_.c.cardMeasure->setText(x_.s.cardText);
    const int cardWidth = qRound(x_.c.cardLabel->width() * x_.services.twipsPerPixelX());
    if (width > cardWidth) {
        // Halves by characters: a surrogate pair at the split stays whole.
        const QString& text = x_.s.cardText;
        qsizetype n = 0;
        for (qsizetype i = 0; i < text.size(); i += platform::characterLength(text, i)) ++n;
        qsizetype split = 0;
        for (qsizetype k = 0; k < n / 2 + n % 2; ++k) split += platform::characterLength(text, split);
        x_.c.cardHalves[0]->setText(text.left(split));
        x_.c.cardHalves[1]->setText(text.mid(split));
        x_.c.cardHalves[0]->show();
        x_.c.cardHalves[1]->show();
    } else {
        x_.c.cardLabel->setText(x_.s.cardText);
        x_.c.cardLabel->show();
    }
    x_.s.cardText.clear();
}

void TitleCard::onCardTick() {
    if (x_.s.cardTicks > 0) {
        if (x_.s.cardOn != 0) {
            ++x_.s.cardTicks;
            if (x_.s.cardTicks == kFinalDisplayTick) finalDisplay();
        } else {
            x_.s.cardText.clear();
            x_.c.cardTimer->setEnabled(false);
        }
        if (x_.s.cardTicks > kHideAfterTick) {
            x_.c.cardPanel->hide();
            x_.c.cardHalves[0]->hide();
            x_.c.cardHalves[1]->hide();
            x_.c.cardTimer->setEnabled(false);
            x_.c.cardLabel->hide();
        }
        return;
    }

    if (!x_.s.pendingText.isEmpty()) {
        x_.c.cardHalves[0]->hide();
        x_.c.cardHalves[1]->hide();
        x_.c.cardPanel->setVisible(x_.s.cardOn != 0);
        const qsizetype n = platform::characterLength(x_.s.pendingText, 0);
        const QString character = x_.s.pendingText.left(n);
        x_.s.cardText += character;
        x_.c.cardLabel->setText(character);
        x_.s.pendingText.remove(0, n);
        if (x_.sounds.enabled(FullWidth)) x_.services.playSound(x_.sounds.file(FullWidth));
        x_.c.cardLabel->show();
        x_.c.cardLabel->repaint();
        startFlash();
        const double r = x_.services.random();
        // Rounded to the nearest millisecond, a half to the even neighbour.
        x_.c.cardTimer->setInterval(int(std::nearbyint((x_.s.cardOn != 0 ? 150 : 50) + 70 * r)));
    } else {
        x_.s.cardTicks = 1;
    }
    x_.shoot(FullWidth);
}

void TitleCard::onFlashTick() {
    // The caption's own visibility: the panel may be hidden outside Card mode.
    if (!x_.c.cardLabel->isHidden()) {
        x_.c.cardLabel->hide();
        x_.c.flashTimer->setInterval(kFlashTailMs);
        // In direct input the panel stays a moment longer; while composing the sequencer decides.
        if (x_.inputMode() != platform::EditView::kDirectInput) x_.c.flashTimer->setEnabled(false);
    } else {
        x_.c.cardPanel->hide();
        x_.c.flashTimer->setInterval(kFlashMs);
        x_.c.flashTimer->setEnabled(false);
    }
}

}  // namespace effects
