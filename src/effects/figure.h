#pragma once
// The little figure in the status strip: a shot switches it to a hit pose at
// once, then its timer lets it fall back in two frames to the rest picture.

#include <QLabel>
#include <QPixmap>

#include <memory>

namespace platform {
class Clock;
class Timer;
}  // namespace platform

namespace effects {

class Figure : public QLabel {
    Q_OBJECT
public:
    enum class Picture { Rest, Fall1, Fall2, Hit0, Hit1, Hit2, HitFalling };
    enum class State { Resting, Hit, Falling };

    Figure(QWidget* parent, platform::Clock& clock);
    ~Figure() override;

    // A shot: a hit pose at once, then the fall back to rest.
    void hit();

    // What it shows and where it is in its fall, for the tests.
    Picture picture() const { return picture_; }
    State state() const { return state_; }
    const platform::Timer& timer() const { return *timer_; }

private:
    void tick();
    void showPicture(Picture p);
    Picture drawHitPicture();

    platform::Clock& clock_;
    QPixmap pictures_[7];
    std::unique_ptr<platform::Timer> timer_;
    Picture picture_ = Picture::Rest;
    State state_ = State::Resting;
};

}  // namespace effects
