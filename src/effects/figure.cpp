#include "effects/figure.h"

#include "platform/services.h"

#include <cmath>

namespace effects {
namespace {

constexpr int kFirstTickMs = 100;
constexpr int kHitMs = 220;
constexpr int kFallMs = 500;

const QString kPictureFiles[] = {QStringLiteral(":/pictures/rest.xpm"),       QStringLiteral(":/pictures/fall1.xpm"),
                                 QStringLiteral(":/pictures/fall2.xpm"),      QStringLiteral(":/pictures/hit0.xpm"),
                                 QStringLiteral(":/pictures/hit1.xpm"),       QStringLiteral(":/pictures/hit2.xpm"),
                                 QStringLiteral(":/pictures/hit_falling.xpm")};

}  // namespace

Figure::Figure(QWidget* parent, platform::Clock& clock) : QLabel(parent), clock_(clock), timer_(clock.createTimer()) {
    showPicture(Picture::Rest);
    // The first tick shows the rest picture and stops the timer until the first shot.
    timer_->setInterval(kFirstTickMs);
    timer_->setEnabled(true);
    connect(timer_.get(), &platform::Timer::timeout, this, &Figure::tick);
}

Figure::~Figure() = default;

void Figure::showPicture(Picture p) {
    picture_ = p;
    // Each read when first shown: the start needs only the rest picture.
    QPixmap& picture = pictures_[int(p)];
    if (picture.isNull()) picture = QPixmap(kPictureFiles[int(p)]);
    setPixmap(picture);
}

// One of the three hit pictures, at random.
Figure::Picture Figure::drawHitPicture() { return Picture(int(Picture::Hit0) + int(std::floor(3 * clock_.random()))); }

void Figure::hit() {
    if (state_ == State::Hit) {
        // Two hits in a row never show the same pose; the hit still shows until the first tick.
        Picture p = drawHitPicture();
        while (p == picture_) p = drawHitPicture();
        showPicture(p);
    } else {
        showPicture(state_ == State::Falling ? Picture::HitFalling : drawHitPicture());
    }

    timer_->setEnabled(false);
    timer_->setInterval(kHitMs);
    timer_->setEnabled(true);
    state_ = State::Hit;
    // Every hit is seen, even while further keys and ticks are waiting.
    repaint();
}

void Figure::tick() {
    switch (state_) {
    case State::Hit:
        showPicture(Picture::Fall1);
        state_ = State::Falling;
        timer_->setInterval(kFallMs);
        break;
    case State::Falling:
        showPicture(Picture::Fall2);
        state_ = State::Resting;
        break;
    case State::Resting:
        showPicture(Picture::Rest);
        timer_->setEnabled(false);
        break;
    }
}

}  // namespace effects
