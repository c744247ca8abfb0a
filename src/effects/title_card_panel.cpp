/*
 * Drives a caption panel from two timers that share label_. queue() fills pendingText_ and starts
 * cardTimer_, whose ticks move one character at a time from pendingText_ to runText_; with nothing
 * left to take, ticks_ counts on to the display of the gathered run and the hiding of the panel.
 * flashTimer_ ends each brief caption, whether it came from the queue or straight from flash().
 * Sounds are played here, while shots leave as a signal.
 */
#include "effects/title_card_panel.h"

#include "effects/card_colours.h"
#include "effects/effect_settings.h"
#include "platform/fonts.h"
#include "platform/reader_presence.h"
#include "platform/services.h"
#include "text/codepage.h"

#include <QFontMetricsF>
#include <QLabel>

#include <cmath>

namespace effects {
namespace {

constexpr int kBorderPixels = 2;
constexpr int kFlashMs = 50;
constexpr int kFlashTailMs = 400;
constexpr int kFinalTickMs = 200;
// ticks_ becomes 1 on the tick that finds the queue empty. In Card mode the run is then shown at 2
// and the card hidden at 19, which is 17 ticks of 200 ms, or 3.4 seconds, later.
constexpr int kFinalDisplayTick = 2;
constexpr int kHideAfterTick = 18;

QLabel* makeCardLabel(QWidget* parent, const platform::Twips& t, QRect place, double pointSize, bool opaque) {
    auto* label = new QLabel(parent);
    platform::setReaderPresence(label, platform::ReaderPresence::Never);
    label->setTextFormat(Qt::PlainText);  // typed text, never markup
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setFont(platform::makeFont(QStringLiteral("ＭＳ Ｐ明朝"), pointSize, true));
    setCardColours(label);
    label->setAutoFillBackground(opaque);
    t.place(label, place.x(), place.y(), place.width(), place.height());
    // Hidden explicitly, since Qt would otherwise show the label together with its parent.
    label->hide();
    return label;
}

}  // namespace

TitleCardPanel::TitleCardPanel(QWidget* parent, platform::Clock& clock, platform::SoundOutput& sound,
                               platform::Twips twips, const EffectSettings& settings)
    : QFrame(parent), clock_(clock), sound_(sound), twips_(twips), settings_(settings) {
    const platform::Twips& t = twips_;
    platform::setReaderPresence(this, platform::ReaderPresence::Never);
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(kBorderPixels);
    setAutoFillBackground(true);
    setCardColours(this);
    setFont(platform::makeFont(QStringLiteral("ＭＳ ゴシック"), 36, true));
    t.place(this, 0, 3960, 5535, kTallStrip);
    hide();
    inner_ = new QWidget(this);
    inner_->setGeometry(contentsRect());
    label_ = makeCardLabel(inner_, t, {0, 0, 5475, 555}, 27.75, true);
    halves_[0] = makeCardLabel(inner_, t, {0, 0, 4875, 315}, 14.25, true);
    // The lower half starts at 240, above the upper one's end at 315, and lies on top of it, so it
    // stays transparent to leave the bottom of the upper text visible.
    halves_[1] = makeCardLabel(inner_, t, {300, 240, 5175, 315}, 14.25, false);

    flashTimer_ = clock.createTimer();
    flashTimer_->setInterval(100);
    connect(flashTimer_.get(), &platform::Timer::timeout, this, &TitleCardPanel::onFlashTick);
    cardTimer_ = clock.createTimer();
    // The first run waits this long for its first character; queue() leaves the interval alone, so
    // a later run starts at the pace the last one ended with.
    cardTimer_->setInterval(300);
    connect(cardTimer_.get(), &platform::Timer::timeout, this, &TitleCardPanel::onCardTick);
}

// Defined here because unique_ptr needs the complete Timer type, which the header only declares.
TitleCardPanel::~TitleCardPanel() = default;

void TitleCardPanel::setMode(qint16 mode) {
    // A mode outside the cycle keeps the card as it was, but a running card is shown
    // or hidden again by it.
    if (mode >= Guilty && mode <= Normal) cardMode_ = mode == Card;
    if (cardTimer_->isEnabled()) setVisible(cardMode_);
}

bool TitleCardPanel::isRunning() const { return cardTimer_->isEnabled(); }

void TitleCardPanel::queue(const QString& character) {
    // The first character of a run brings the panel up; every queued character
    // restarts the card timer's taking, so none waits for a later keystroke.
    if (pendingText_.isEmpty()) setVisible(cardMode_);
    pendingText_ += character;
    // Also turns a run on display back to taking; finalDisplay() has emptied runText_ by then, so
    // the new characters form a run of their own.
    ticks_ = 0;
    cardTimer_->setEnabled(true);
}

void TitleCardPanel::flash(const QString& character) {
    setVisible(cardMode_);
    label_->setText(character);
    label_->show();
    startFlash();
}

void TitleCardPanel::startFlash() {
    flashTimer_->setInterval(kFlashMs);
    flashTimer_->setEnabled(true);
}

// The panel is resized first, because contentsRect() follows its size. The halves are staggered by
// 600 twips: an inner width of 5475 makes both 4875 wide, at 0 and 600. An inner width below 600
// gives them no width.
void TitleCardPanel::layOut(int top, int width) {
    const platform::Twips& t = twips_;
    t.place(this, 0, top, width, t.geometryOf(this).height());
    inner_->setGeometry(contentsRect());
    const int inner = t.geometryOf(inner_).width();
    auto placeInner = [&](QLabel* label, int left, int w) {
        const QRect g = t.geometryOf(label);
        t.place(label, left, g.y(), w, g.height());
    };
    placeInner(label_, 0, inner);
    const int half = qMax(inner - 600, 0);
    placeInner(halves_[0], 0, half);
    placeInner(halves_[1], inner - half, half);
}

void TitleCardPanel::finalDisplay() {
    if (settings_.plays(Return)) sound_.playSound(settings_.soundFile(Return));
    cardTimer_->setInterval(kFinalTickMs);

    // Measured in the card font; a run too wide for one line is split in two halves.
    if (QFontMetricsF(label_->font()).horizontalAdvance(runText_) > label_->width()) {
        // Halves by characters: a surrogate pair at the split stays whole.
        qsizetype n = 0;
        for (qsizetype i = 0; i < runText_.size(); i += text::characterLength(runText_, i)) ++n;
        qsizetype split = 0;
        // The first half takes the odd character: 5 characters split into 3 and 2.
        for (qsizetype k = 0; k < n / 2 + n % 2; ++k) split += text::characterLength(runText_, split);
        halves_[0]->setText(runText_.left(split));
        halves_[1]->setText(runText_.mid(split));
        halves_[0]->show();
        halves_[1]->show();
    } else {
        label_->setText(runText_);
        label_->show();
    }
    runText_.clear();
}

void TitleCardPanel::onCardTick() {
    if (ticks_ > 0) {
        if (cardMode_) {
            ++ticks_;
            if (ticks_ == kFinalDisplayTick) finalDisplay();
        } else {
            // Outside Card mode no final display empties the run, so it is dropped here, or the
            // next run would begin with it.
            runText_.clear();
            cardTimer_->setEnabled(false);
        }
        if (ticks_ > kHideAfterTick) {
            hide();
            halves_[0]->hide();
            halves_[1]->hide();
            cardTimer_->setEnabled(false);
            label_->hide();
        }
        return;
    }

    if (!pendingText_.isEmpty()) {
        halves_[0]->hide();
        halves_[1]->hide();
        setVisible(cardMode_);
        const qsizetype n = text::characterLength(pendingText_, 0);
        const QString character = pendingText_.left(n);
        runText_ += character;
        label_->setText(character);
        pendingText_.remove(0, n);
        if (settings_.plays(FullWidth)) sound_.playSound(settings_.soundFile(FullWidth));
        label_->show();
        label_->repaint();
        startFlash();
        // Varies the pace: a value of 0.5 gives 185 ms in Card mode and 85 ms otherwise.
        const double r = clock_.random();
        // Rounded to the nearest millisecond, a half to the even neighbour.
        cardTimer_->setInterval(int(std::nearbyint((cardMode_ ? 150 : 50) + 70 * r)));
    } else {
        ticks_ = 1;
    }
    // Reached on the tick that finds the queue empty too, so a run of three characters shoots four
    // times.
    if (settings_.shoots(FullWidth)) emit shot();
}

// Works in two steps: one tick hides the caption, and in direct input a second, 400 ms later,
// hides the panel and stops the timer.
void TitleCardPanel::onFlashTick() {
    // The caption's own visibility: the panel may be hidden outside Card mode.
    if (!label_->isHidden()) {
        label_->hide();
        flashTimer_->setInterval(kFlashTailMs);
        // In direct input the panel stays a moment longer; while composing the card timer decides.
        if (inputMode_ != editor::InputMode::Direct) flashTimer_->setEnabled(false);
    } else {
        hide();
        flashTimer_->setInterval(kFlashMs);
        flashTimer_->setEnabled(false);
    }
}

}  // namespace effects
