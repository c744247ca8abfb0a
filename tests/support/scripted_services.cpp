/*
 * Runs ticks on a hand-moved clock, answers dialogs from queues and passes file work on to the
 * real platform functions, with hooks before and after. Timers made by createTimer are listed in
 * the clock, and advance sets the time to a tick's due moment before emitting it, so handlers see
 * the time they were due at. Tests fill the queues and hooks beforehand and read the records
 * afterwards.
 */
#include "support/scripted_services.h"

#include "platform/file_access.h"

#include <QFontMetricsF>

#include <algorithm>
#include <utility>

namespace testing {

// The clock holds plain pointers, so a timer takes itself off the list here; the clock must
// therefore outlive its timers.
ScriptedTimer::~ScriptedTimer() {
    auto& list = clock_.timers_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void ScriptedTimer::setInterval(int ms) {
    interval_ = ms;
    // A running timer starts its wait afresh from now. The minimum of 1 ms keeps a zero interval
    // from falling due at the same moment forever, which would trap advance.
    if (enabled_) due_ = clock_.now_ + qMax(interval_, 1);
}

void ScriptedTimer::setEnabled(bool on) {
    // Enabling a timer that already runs leaves its due time alone.
    if (on && !enabled_) due_ = clock_.now_ + qMax(interval_, 1);
    enabled_ = on;
}

void VirtualClock::advance(qint64 ms) {
    const qint64 target = now_ + ms;
    // The list is searched afresh for each tick, as a handler may add, stop or delete timers. With
    // intervals of 30 and 50, advance(100) from 0 ticks at 30, 50, 60, 90 and 100.
    for (;;) {
        ScriptedTimer* next = nullptr;
        for (ScriptedTimer* t : timers_) {
            if (!t->enabled_ || t->due_ > target) continue;
            if (!next || t->due_ < next->due_ || (t->due_ == next->due_ && t->order_ < next->order_)) next = t;
        }
        if (!next) break;
        now_ = next->due_;
        // Set before the signal, so that a handler's own setInterval is not overwritten and a
        // timer deleted by its handler is not touched again.
        next->due_ = now_ + qMax(next->interval_, 1);
        emit next->timeout();
    }
    now_ = target;
}

ScriptedServices::ScriptedServices() = default;

QString ScriptedServices::key(const QString& app, const QString& section, const QString& key) {
    return app + QLatin1Char('/') + section + QLatin1Char('/') + key;
}

QString ScriptedServices::stored(const QString& section, const QString& k) const {
    return settings.value(key(QStringLiteral("KazahanaSoft"), section, k));
}

QString ScriptedServices::readSetting(const QString& app, const QString& section, const QString& k,
                                      const QString& defaultValue) {
    return settings.value(key(app, section, k), defaultValue);
}

void ScriptedServices::writeSetting(const QString& app, const QString& section, const QString& k,
                                    const QString& value) {
    settings.insert(key(app, section, k), value);
    // The app is left out of the record, while the map's key has it.
    settingWrites << section + QLatin1Char('/') + k + QLatin1Char('=') + value;
}

platform::Answer ScriptedServices::messageBox(QWidget*, const QString& prompt, platform::MessageButtons buttons,
                                              const QString& title) {
    messages.append({prompt, buttons, title});
    // The hook is cleared before it runs, so a box it opens does not run it again; that inner box
    // takes the first queued answer, this one the next.
    if (whileMessageShown) std::exchange(whileMessageShown, nullptr)();
    return messageAnswers.isEmpty() ? platform::Answer::Ok : messageAnswers.dequeue();
}

std::optional<QString> ScriptedServices::fileDialog(QWidget*, const platform::FileDialogRequest& request) {
    fileDialogs << request;
    // A queued nullopt cancels just as an empty queue does.
    return fileDialogAnswers.isEmpty() ? std::nullopt : fileDialogAnswers.dequeue();
}

std::optional<platform::FontChoice> ScriptedServices::fontDialog(QWidget*, const platform::FontDialogRequest& request) {
    fontDialogs << request;
    return fontDialogAnswers.isEmpty() ? std::nullopt : fontDialogAnswers.dequeue();
}

double ScriptedServices::random() {
    if (!randomValues.isEmpty()) return randomValues.dequeue();
    seed_ = seed_ * 1103515245u + 12345u;  // unscripted draws still vary, so "draw until different" ends
    // The seed wraps at 32 bits; its upper 24 bits over 2^24 give a value from 0 up to, not
    // including, 1. The first unscripted draw is about 0.8276.
    return (seed_ >> 8) / double(1u << 24);
}

std::unique_ptr<platform::Timer> ScriptedServices::createTimer() {
    auto timer = std::make_unique<ScriptedTimer>(clock, timersCreated_++);
    // The caller owns the timer; the clock only refers to it. The rising number settles ties in
    // advance.
    clock.timers_.push_back(timer.get());
    return timer;
}

std::optional<qint64> ScriptedServices::fileLength(const QString& path) { return platform::files::fileLength(path); }
platform::FileContents ScriptedServices::readFile(const QString& path, qint64 most) {
    // Stays set, so it runs before each read.
    if (beforeRead) beforeRead(path);
    return platform::files::readFile(path, most);
}
std::optional<platform::FileStamp> ScriptedServices::fileStamp(const QString& path) {
    return platform::files::fileStamp(path);
}
platform::FileOutcome ScriptedServices::written(const QString& path,
                                                const std::function<platform::FileOutcome()>& write) {
    // Runs before failWrites is looked at, so the hook can still make this very write fail. A
    // failed write never calls `write`, which leaves the file as it was.
    if (whileWriting) whileWriting(path);
    platform::FileOutcome outcome;
    if (failWrites)
        outcome.error = QStringLiteral("No space left on device");
    else
        outcome = write();
    // The outcome is already settled here, so the hook's change to the file cannot alter what the
    // editor is told.
    if (afterWrite) std::exchange(afterWrite, nullptr)(path);
    return outcome;
}
platform::FileOutcome ScriptedServices::writeFile(const QString& path, const QByteArray& bytes) {
    return written(path, [&] { return platform::files::writeFile(path, bytes); });
}
platform::FileOutcome ScriptedServices::rewriteFile(const QString& path, const QByteArray& bytes,
                                                    const std::optional<platform::FileStamp>& expected) {
    return written(path, [&] { return platform::files::rewriteFile(path, bytes, expected); });
}
platform::FileOutcome ScriptedServices::replaceLinkWithFile(const QString& path, const QByteArray& bytes,
                                                            const platform::FileStamp& link, quint32 permissions) {
    return written(path, [&] { return platform::files::replaceLinkWithFile(path, bytes, link, permissions); });
}

void ScriptedServices::endProgram() {
    // Counted first, as the throw leaves the function.
    ++programEnds;
    throw ProgramEnded{};
}

}  // namespace testing
