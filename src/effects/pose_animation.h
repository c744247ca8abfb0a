#pragma once
// The little figure in the status strip: a shot switches it to a hit pose at
// once, then poseTimer lets it fall back in two frames to the rest picture.

#include "effects/effect_tables.h"

#include <QPixmap>

class QLabel;

namespace platform {
class Services;
class Timer;
}

namespace effects {

class PoseAnimation {
public:
    struct Pictures {
        QLabel* figure;      // the visible picture
        QLabel* rest;        // the other labels only hold the frames it shows
        QLabel* fall1;
        QLabel* fall2;
        QLabel* hits[3];
        QLabel* hitFalling;
    };

    PoseAnimation(Pictures pictures, platform::Timer& timer1, qint16& animState, qint16& lastPose,
                  const EffectTables& tables, platform::Services& services);

    void shoot(qint32 keyClass);
    void onPoseTick();

    static constexpr qint16 kHitFallingPose = 10;

private:
    void show(const QLabel* holder);
    qint16 drawPose();

    Pictures pictures_;
    platform::Timer& timer1_;
    qint16& animState_;
    qint16& lastPose_;
    const EffectTables& tables_;
    platform::Services& services_;
};

}  // namespace effects
