/*
 * Moves the figure through the shared animState_: 1 while a hit shows, 2 during the first fall
 * frame, 0 from the second one on. shoot enters state 1 from any state and starts the timer; each
 * onPoseTick then advances one frame until the rest picture stops it. State, tables, timer and
 * services are held by reference, so they must outlive this object.
 */
#include "effects/pose_animation.h"

#include "platform/services.h"

#include <QLabel>

#include <cmath>

namespace effects {

namespace {
constexpr int kHitMs = 220;
constexpr int kFallMs = 500;
}  // namespace

PoseAnimation::PoseAnimation(Pictures pictures, platform::Timer& timer1, qint16& animState, qint16& lastPose,
                             const EffectTables& tables, platform::Services& services)
    : pictures_(pictures), timer1_(timer1), animState_(animState), lastPose_(lastPose),
      tables_(tables), services_(services) {}

void PoseAnimation::show(const QLabel* holder) { pictures_.figure->setPixmap(holder->pixmap()); }

// Gives 0, 1 or 2 for a random value in [0, 1): 0.5 becomes floor(1.5) = 1.
qint16 PoseAnimation::drawPose() { return qint16(std::floor(3 * services_.random())); }

void PoseAnimation::shoot(qint32 keyClass) {
    if (keyClass < 0 || keyClass >= kKeyClassCount || tables_.shootFlags[keyClass] == 0) return;

    qint16 pose;
    if (animState_ == 1) {
        // Two hits in a row never show the same pose.
        do pose = drawPose(); while (pose == lastPose_);
    } else if (animState_ == 2) {
        pose = kHitFallingPose;
    } else {
        pose = drawPose();
    }
    lastPose_ = pose;
    show(pose == kHitFallingPose ? pictures_.hitFalling : pictures_.hits[pose]);

    timer1_.setEnabled(false);
    timer1_.setInterval(kHitMs);
    timer1_.setEnabled(true);
    animState_ = 1;
    // Every hit is seen, even while further keys and ticks are waiting.
    pictures_.figure->repaint();
}

void PoseAnimation::onPoseTick() {
    switch (animState_) {
    case 1:
        show(pictures_.fall1);
        animState_ = 2;
        timer1_.setInterval(kFallMs);
        break;
    case 2:
        show(pictures_.fall2);
        // The timer stays on at 500 ms, so one more tick brings the rest picture.
        animState_ = 0;
        break;
    case 0:
        show(pictures_.rest);
        timer1_.setEnabled(false);
        break;
    default:
        break;
    }
}

}  // namespace effects
