#pragma once
// The keystroke sounds. Everything SDL runs on one audio thread of the player's own:
// a slow or hung sound server must never hold up typing, so the editor's side only
// drops requests into a small queue and returns.
//
// One player per process: SDL's audio subsystem is one for the whole program, started
// and stopped by the player.

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <thread>

namespace platform {

class SoundPlayer {
public:
    // `alert` is called from the audio thread, once for each play of a path that cannot
    // be loaded or played (an empty one included). It must return quickly and must not
    // wait for the GUI thread: post the alert beep there instead. A function rather than a
    // signal: the player is no QObject, and a thread stuck in the sound server may still
    // call it after every QObject is gone.
    explicit SoundPlayer(std::function<void()> alert);
    // Stops the audio thread and closes SDL. A thread stuck in a hung sound server is
    // left behind rather than waited for.
    ~SoundPlayer();

    SoundPlayer(const SoundPlayer&) = delete;
    SoundPlayer& operator=(const SoundPlayer&) = delete;

    // Returns at once. Starting a sound cuts the one playing; when plays pile up behind a
    // busy audio thread only the newest is kept. A file rewritten or replaced since it was
    // decoded is decoded again; one that is gone plays what was decoded.
    void play(const QString& path);
    // Decodes these files into the cache so their first play does not wait for the disk,
    // again for those changed since. Returns at once; a bad path here is only reported when
    // it is played.
    void preload(const QStringList& paths);

private:
    struct Shared;
    static void run(std::shared_ptr<Shared> shared);

    // Shared with the audio thread, which may outlive us when it has to be left behind.
    std::shared_ptr<Shared> shared_;
    std::thread thread_;
};

}  // namespace platform
