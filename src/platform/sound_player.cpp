#include "platform/sound_player.h"

#include "platform/sdl_library.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The device's format is pinned (no changes allowed at open): the sounds are converted to it
// once, when they are decoded, and a device reopened in another format would play them at
// the wrong pitch. Pinned, SDL converts to whatever the hardware takes and the decoded sounds
// stay valid across closes. 48 kHz is what PulseAudio's and PipeWire's sinks run at, so a
// sound is resampled once, when it is decoded, not by the server on every play.
constexpr int kRate = 48000;
constexpr Uint16 kFormat = AUDIO_S16SYS;
constexpr int kChannels = 2;
// A key's sound waits behind what is already queued: SDL asks the server for a buffer of
// this length (PulseAudio's target length, PipeWire's node.latency). 192 frames, 4 ms, put a
// key's sound at the sink 9 ms sooner than 512 did on PulseAudio; 128 frames was 1 ms sooner
// still, but broke a few sounds of a burst with a gap of one buffer when the machine was busy.
constexpr int kBufferFrames = 192;
// On PipeWire 256 frames were heard as soon as 192 (8 ms sooner than 512), and only 192
// broke a sound of a burst.
constexpr int kPipeWireBufferFrames = 256;

// An open device streams silence and keeps the sound server busy: PulseAudio at 8 % of a core
// and the editor at 2 %; PipeWire at 0.8 % and the editor at 1 %. Closed, both sleep. On
// PulseAudio a key that reopens the device is heard sooner than one on an open device (3 ms
// against 6), its sound starting an empty stream, so the device closes soon after the last
// sound. On PipeWire a reopen is a new connection and a new node for the session manager to
// link, heard a graph period (5.3 ms) later than a key on an open device and later than paplay:
// there the device stays open through the pauses of typing and closes after a long silence.
constexpr auto kIdleClose = 2s;
constexpr auto kPipeWireIdleClose = 30s;
constexpr auto kRetryDevice = 5s;     // without a device, keystrokes try again at most this often
constexpr auto kStalePlay = 1s;       // a keystroke sound heard this late is worse than none
constexpr auto kJoinTimeout = 500ms;  // shutting SDL down takes ~20 ms; much longer means it hangs

// A player whose thread was left behind in a hung SDL call still owns SDL; the next player's
// thread waits for it here. Never destroyed, so a thread still holding it at exit is harmless.
std::mutex& sdlOwner() {
    static auto* owner = new std::mutex;
    return *owner;
}

// alsa-lib prints eight lines of its own to stderr for every failed open on a machine
// without a sound card. We say it once ourselves, so its messages go nowhere.
using AlsaErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);
void dropAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

void silenceAlsa() {
    void* lib = dlopen("libasound.so.2", RTLD_LAZY | RTLD_NOLOAD);  // only the one SDL uses
    if (!lib) return;
    using SetHandler = int (*)(AlsaErrorHandler);
    if (auto set = reinterpret_cast<SetHandler>(dlsym(lib, "snd_lib_error_set_handler"))) set(dropAlsaMessage);
    dlclose(lib);
}

// What tells that a sound file was rewritten or replaced since it was read: a write moves
// its times (the change time is set by every write, and no one can set it back), a file
// renamed over it is another inode.
struct FileStamp {
    dev_t device;
    ino_t inode;
    off_t size;
    timespec modified;
    timespec changed;

    bool operator==(const FileStamp& other) const {
        return device == other.device && inode == other.inode && size == other.size &&
               modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec &&
               changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
    }
};

// One stat (1.5 microseconds measured), cheap enough to look at on every play. Nothing when
// the file is not there, or is no regular file: reading a FIFO chosen as a sound would
// hold the audio thread, and every later sound with it, until someone wrote to it.
std::optional<FileStamp> stampOf(const QString& path) {
    struct stat info;
    if (stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return FileStamp{info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
}

// A key's sound lasts a moment: a file far larger than that, or one that is no WAV
// by its header, is refused before SDL sees it (decoding 2 GB took 1.5 GB of memory,
// and the loader of a library may crash on what is not its format).
constexpr off_t kLargestSound = 8 << 20;

bool isShortWav(const QString& path, const FileStamp& stamp) {
    if (stamp.size > kLargestSound) return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray header = file.read(12);
    return header.size() == 12 && header.startsWith("RIFF") && header.mid(8) == "WAVE";
}

// Whether what was read with `then` still stands. A file that is gone keeps the sound it had:
// that it plays without its file is what loading ahead is for.
bool stillValid(const std::optional<FileStamp>& now, const FileStamp& then) { return !now || *now == then; }

// Whether the session's sound server is PipeWire (its socket is there) and nobody asked
// for another driver or for a PulseAudio server by name.
bool prefersPipeWire() {
    if (qEnvironmentVariableIsSet("SDL_AUDIODRIVER") || qEnvironmentVariableIsSet("PULSE_SERVER")) return false;
    const QString remote = qEnvironmentVariable("PIPEWIRE_REMOTE", QStringLiteral("pipewire-0"));
    if (QDir::isAbsolutePath(remote)) return QFileInfo::exists(remote);
    for (const char* dir : {"PIPEWIRE_RUNTIME_DIR", "XDG_RUNTIME_DIR"}) {
        const QString base = qEnvironmentVariable(dir);
        if (!base.isEmpty()) return QFileInfo::exists(base + QLatin1Char('/') + remote);
    }
    return false;
}

// A sound decoded to the device's format, and what SDL's callback plays: the sound started
// last, from where it has got to. SDL calls `fill` on a thread of its own with the device
// locked; the audio thread changes the voice only with the device locked too.
using Samples = std::vector<Uint8>;

struct Voice {
    const Samples* sound = nullptr;
    size_t position = 0;

    static void SDLCALL fill(void* voice, Uint8* stream, int length) {
        auto& self = *static_cast<Voice*>(voice);
        size_t written = 0;
        if (self.sound) {
            written = std::min(size_t(length), self.sound->size() - self.position);
            std::memcpy(stream, self.sound->data() + self.position, written);
            self.position += written;
            if (self.position == self.sound->size()) self.sound = nullptr;
        }
        std::memset(stream + written, 0, size_t(length) - written);  // signed 16-bit silence is 0
    }
};

constexpr size_t kFrameBytes = kChannels * SDL_AUDIO_BITSIZE(kFormat) / 8;

// Everything SDL, on the audio thread only.
class AudioEngine {
public:
    explicit AudioEngine(std::function<void()> alert) : alert_(std::move(alert)) {}
    // False when SDL is not there at all: every play is silent then.
    bool available();
    ~AudioEngine();
    AudioEngine(const AudioEngine&) = delete;
    AudioEngine& operator=(const AudioEngine&) = delete;

    void play(const QString& path, Clock::time_point requestedAt);
    void preload(const QString& path);
    // While the device is open: when to look at closing it.
    std::optional<Clock::time_point> closeCheckAt() const;
    void closeIfIdle();

private:
    // SDL started; else the failure is told (once until a device opens) and the next try waits.
    bool sdlReady();
    bool openDevice();
    void closeDevice();
    void failed();
    Clock::duration idleClose() const { return pipeWire_ ? Clock::duration(kPipeWireIdleClose) : kIdleClose; }
    bool startSdl();
    void stopSdl();
    // Nothing when the file cannot be decoded, or when there is no SDL to decode it with.
    const Samples* soundFor(const QString& path);
    std::optional<Samples> decode(const QString& path);
    void startPlaying(const Samples* sound);
    void stopIfPlaying(const Samples* sound);  // before the sound's buffer goes

    std::function<void()> alert_;
    const SdlLibrary* sdl_ = nullptr;
    bool looked_ = false;
    bool sdlUp_ = false;
    SDL_AudioDeviceID device_ = 0;
    bool pipeWire_ = false;  // the driver SDL runs on: buffer, opening ahead and idle close follow
    bool failureReported_ = false;
    Clock::time_point retryAt_{};
    Clock::time_point closeAt_{};
    Voice voice_;
    struct Cached {
        Samples sound;
        FileStamp stamp;  // of the file as it was decoded
    };
    std::map<QString, Cached> cache_;
};

bool AudioEngine::available() {
    if (!looked_) {
        sdl_ = SdlLibrary::load();
        looked_ = true;
    }
    return sdl_ != nullptr;
}

AudioEngine::~AudioEngine() {
    if (!sdl_) return;
    closeDevice();
    if (sdlUp_) stopSdl();
    // Hints and SDL's other bookkeeping outlive the subsystems until SDL_Quit; nothing
    // else in the editor uses SDL, but leave it be if something ever does.
    if (sdl_->WasInit(0) == 0) sdl_->Quit();
}

void AudioEngine::play(const QString& path, Clock::time_point requestedAt) {
    // Decoding needs no device, so a bad path earns its alert with or without one.
    const Samples* sound = soundFor(path);
    if (!sound) {
        // Without SDL nothing is decoded: only what is plainly no sound earns an alert.
        const auto stamp = stampOf(path);
        if (available() || !stamp || !isShortWav(path, *stamp)) alert_();
        return;
    }
    if (!openDevice()) return;
    const auto now = Clock::now();
    if (now - requestedAt > kStalePlay) return;
    startPlaying(sound);
    const auto length = std::chrono::milliseconds(sound->size() * 1000 / (kRate * kFrameBytes));
    closeAt_ = std::max(closeAt_, now + length + idleClose());
}

void AudioEngine::startPlaying(const Samples* sound) {
    // Whatever plays stops, and this starts from its first sample.
    sdl_->LockAudioDevice(device_);
    voice_ = Voice{sound, 0};
    sdl_->UnlockAudioDevice(device_);
}

void AudioEngine::stopIfPlaying(const Samples* sound) {
    if (!device_) return;
    sdl_->LockAudioDevice(device_);
    if (voice_.sound == sound) voice_ = Voice{};
    sdl_->UnlockAudioDevice(device_);
}

void AudioEngine::preload(const QString& path) {
    if (!soundFor(path)) return;
    // Connected ahead, so the first keystroke does not wait for SDL to find its server. A
    // PipeWire stream is heard only once the session manager has linked it into the graph,
    // 5-8 ms after it opens: it opens before the first keystroke. A PulseAudio stream that a
    // keystroke opens starts with its sound (the first key then came at 5 ms, as soon as
    // paplay); one opened ahead has silence queued before the sound (8-12 ms).
    if (sdlReady() && pipeWire_) openDevice();
}

std::optional<Clock::time_point> AudioEngine::closeCheckAt() const {
    if (!device_) return std::nullopt;
    return closeAt_;
}

void AudioEngine::closeIfIdle() {
    // The deadline already lies past the end of the last sound. Not asking the callback
    // whether it still plays is deliberate: on a device whose server went away the sound
    // never finishes, and closing is what lets the next play start afresh.
    if (device_ && Clock::now() >= closeAt_) closeDevice();
}

bool AudioEngine::sdlReady() {
    if (sdlUp_) return true;
    if (Clock::now() < retryAt_ || !available()) return false;
    if (startSdl()) return true;
    failed();
    return false;
}

bool AudioEngine::openDevice() {
    // A device whose server went away (restarted, ended) plays nothing more, however often
    // it is played on: SDL starts afresh and finds the server again.
    if (device_ && sdl_->GetAudioDeviceStatus(device_) == SDL_AUDIO_STOPPED) {
        closeDevice();
        stopSdl();
    }
    if (device_) return true;
    if (!sdlReady()) return false;
    SDL_AudioSpec wanted{};
    wanted.freq = kRate;
    wanted.format = kFormat;
    wanted.channels = kChannels;
    wanted.samples = Uint16(pipeWire_ ? kPipeWireBufferFrames : kBufferFrames);
    wanted.callback = &Voice::fill;
    wanted.userdata = &voice_;
    // No changes allowed: SDL converts to whatever the hardware takes, and the
    // decoded sounds stay valid across closes.
    voice_ = Voice{};
    device_ = sdl_->OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
    if (!device_) {
        failed();
        return false;
    }
    sdl_->PauseAudioDevice(device_, 0);
    failureReported_ = false;
    closeAt_ = Clock::now() + idleClose();
    return true;
}

void AudioEngine::failed() {
    const std::string error = sdl_->GetError();
    if (sdlUp_) stopSdl();  // the next try starts SDL afresh and looks for drivers and devices again
    if (!failureReported_) {
        std::fprintf(stderr, "Tamayura: no sound: %s\n", error.c_str());
        failureReported_ = true;
    }
    retryAt_ = Clock::now() + kRetryDevice;
}

void AudioEngine::closeDevice() {
    if (!device_) return;
    sdl_->CloseAudioDevice(device_);  // the sounds stay: they are plain buffers in the pinned format
    device_ = 0;
    voice_ = Voice{};
}

bool AudioEngine::startSdl() {
    // The audio subsystem brings SDL's event one along, whose signal handlers would take
    // Ctrl+C and SIGTERM away from the editor.
    sdl_->SetHintWithPriority(SDL_HINT_NO_SIGNAL_HANDLERS, "1", SDL_HINT_OVERRIDE);
    sdl_->SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "Tamayura");
    // SDL speaks PulseAudio first, also to PipeWire, whose own protocol brings a key's sound
    // some 10 ms sooner (measured). Unless the user named a driver or a PulseAudio server.
    if (prefersPipeWire()) sdl_->SetHint(SDL_HINT_AUDIODRIVER, "pipewire,pulseaudio,alsa");
    if (sdl_->InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    sdlUp_ = true;
    // Nobody reads SDL's event queue: keep device hot-plug notices out of it.
    sdl_->EventState(SDL_AUDIODEVICEADDED, SDL_IGNORE);
    sdl_->EventState(SDL_AUDIODEVICEREMOVED, SDL_IGNORE);
    const std::string driver = sdl_->GetCurrentAudioDriver() ? sdl_->GetCurrentAudioDriver() : "";
    if (driver == "alsa") silenceAlsa();
    pipeWire_ = driver == "pipewire";
    return true;
}

void AudioEngine::stopSdl() {
    sdl_->QuitSubSystem(SDL_INIT_AUDIO);
    sdlUp_ = false;
}

const Samples* AudioEngine::soundFor(const QString& path) {
    if (path.isEmpty() || !available()) return nullptr;
    // Looked at before the read: a file rewritten while we read it shows a new stamp next time.
    const auto stamp = stampOf(path);
    if (auto found = cache_.find(path); found != cache_.end()) {
        if (stillValid(stamp, found->second.stamp)) return &found->second.sound;
        // The old sound may still be playing; the new one would cut it anyway.
        stopIfPlaying(&found->second.sound);
        cache_.erase(found);
    }
    if (!stamp || !isShortWav(path, *stamp)) return nullptr;
    // Failures are not cached: the file may be put right while the editor runs.
    auto sound = decode(path);
    if (!sound) return nullptr;
    return &cache_.insert_or_assign(path, Cached{std::move(*sound), *stamp}).first->second.sound;
}

std::optional<Samples> AudioEngine::decode(const QString& path) {
    SDL_RWops* file = sdl_->RWFromFile(QFile::encodeName(path).constData(), "rb");
    if (!file) return std::nullopt;
    SDL_AudioSpec spec;
    Uint8* samples = nullptr;
    Uint32 length = 0;
    if (!sdl_->LoadWAV_RW(file, 1, &spec, &samples, &length)) return std::nullopt;
    // Converted once, here, to the device's own rate and format, so a play only copies.
    SDL_AudioCVT convert;
    const int needed = sdl_->BuildAudioCVT(&convert, spec.format, spec.channels, spec.freq, kFormat, kChannels, kRate);
    if (needed < 0) {
        sdl_->FreeWAV(samples);
        return std::nullopt;
    }
    Samples sound(size_t(length) * size_t(std::max(convert.len_mult, 1)));
    std::memcpy(sound.data(), samples, length);
    sdl_->FreeWAV(samples);
    size_t converted = length;
    if (needed) {
        convert.buf = sound.data();
        convert.len = int(length);
        if (sdl_->ConvertAudio(&convert) < 0) return std::nullopt;
        converted = size_t(convert.len_cvt);
    }
    sound.resize(converted - converted % kFrameBytes);
    sound.shrink_to_fit();
    return sound;
}

}  // namespace

struct SoundPlayer::Shared {
    struct Play {
        QString path;
        Clock::time_point requestedAt;
    };

    std::mutex mutex;
    std::condition_variable wake;   // a request or stop, for the audio thread
    std::condition_variable ended;  // the audio thread is done, for the destructor
    std::optional<Play> play;       // only the newest: it would cut any older one at once
    QStringList preload;
    bool stop = false;
    bool done = false;

    // Separate from `mutex` so that an alert in progress never holds up play().
    std::mutex alertMutex;
    bool alertsOff = false;
    std::function<void()> alert;

    void raiseAlert() {
        std::lock_guard<std::mutex> lock(alertMutex);
        if (!alertsOff && alert) alert();
    }
};

SoundPlayer::SoundPlayer(std::function<void()> alert) : shared_(std::make_shared<Shared>()) {
    shared_->alert = std::move(alert);
    thread_ = std::thread(&SoundPlayer::run, shared_);
}

SoundPlayer::~SoundPlayer() {
    {
        // Whatever the alert refers to may go away with us; once this returns no alert
        // is running and none will start.
        std::lock_guard<std::mutex> lock(shared_->alertMutex);
        shared_->alertsOff = true;
    }
    std::unique_lock<std::mutex> lock(shared_->mutex);
    shared_->stop = true;
    shared_->wake.notify_one();
    const bool ended = shared_->ended.wait_for(lock, kJoinTimeout, [this] { return shared_->done; });
    lock.unlock();
    if (ended)
        thread_.join();
    else
        thread_.detach();  // stuck in SDL; it finishes on its own with its share of the state
}

void SoundPlayer::play(const QString& path) {
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        shared_->play = Shared::Play{path, Clock::now()};
    }
    shared_->wake.notify_one();
}

void SoundPlayer::preload(const QStringList& paths) {
    if (paths.isEmpty()) return;
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        shared_->preload += paths;
    }
    shared_->wake.notify_one();
}

void SoundPlayer::run(std::shared_ptr<Shared> shared) {
    std::lock_guard<std::mutex> owner(sdlOwner());
    Shared* state = shared.get();
    {
        AudioEngine engine([state] { state->raiseAlert(); });
        const auto ready = [state] { return state->stop || state->play || !state->preload.isEmpty(); };
        std::unique_lock<std::mutex> lock(state->mutex);
        for (;;) {
            if (const auto closeCheck = engine.closeCheckAt())
                state->wake.wait_until(lock, *closeCheck, ready);
            else
                state->wake.wait(lock, ready);
            if (state->stop) break;
            // Preloads go first, one at a time: they are few, and a play asked for after
            // them should find its sound decoded.
            std::optional<QString> preload;
            std::optional<Shared::Play> play;
            if (!state->preload.isEmpty())
                preload = state->preload.takeFirst();
            else
                play = std::exchange(state->play, std::nullopt);
            lock.unlock();
            if (preload)
                engine.preload(*preload);
            else if (play)
                engine.play(play->path, play->requestedAt);
            engine.closeIfIdle();
            lock.lock();
        }
        // Leaving this scope drops pending requests, frees the sounds and closes SDL,
        // with the queue unlocked.
    }
    std::lock_guard<std::mutex> lock(state->mutex);
    state->done = true;
    state->ended.notify_all();
}

}  // namespace platform
