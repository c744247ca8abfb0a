#include "platform/sound_player.h"

#include "platform/sdl_library.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The mixer format is pinned (no changes allowed at open): SDL_mixer converts a chunk to the
// format of the open device once, when it decodes it, so a device reopened in another format
// would play the cache at the wrong pitch. Pinned, SDL converts to whatever the hardware
// takes and the cache stays valid across closes. 48 kHz is what PulseAudio's and PipeWire's
// sinks run at, so the sound is resampled once, when it is decoded, not by the server per play.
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

// An open device streams silence and keeps the sound server busy: at 192 frames, 11 % of a
// core for PulseAudio and 2 % for the editor (PipeWire 2 % and 1.4 %). Closed, both sleep.
// On PulseAudio a key that reopens the device is heard sooner than one on an open device,
// its sound starting an empty stream; on PipeWire the reopen costs 5-8 ms more.
constexpr auto kIdleClose = 2s;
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
    bool openDevice();
    bool startSdl();
    void stopSdl();
    Mix_Chunk* chunkFor(const QString& path);
    bool decodesWithoutDevice(const QString& path);

    std::function<void()> alert_;
    const SdlLibrary* sdl_ = nullptr;
    bool looked_ = false;
    bool sdlUp_ = false;
    bool deviceOpen_ = false;
    int bufferFrames_ = kBufferFrames;  // for the driver SDL runs on
    bool failureReported_ = false;
    Clock::time_point retryAt_{};
    Clock::time_point closeAt_{};
    struct Cached {
        Mix_Chunk* chunk;
        FileStamp stamp;  // of the file as it was decoded
    };
    std::map<QString, Cached> cache_;
    std::map<QString, FileStamp> decodable_;  // checked while there was no device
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
    if (deviceOpen_) sdl_->HaltChannel(-1);
    for (auto& [path, cached] : cache_) sdl_->FreeChunk(cached.chunk);
    if (deviceOpen_) sdl_->CloseAudio();
    if (sdlUp_) stopSdl();
    // Hints and SDL's other bookkeeping outlive the subsystems until SDL_Quit; nothing
    // else in the editor uses SDL, but leave it be if something ever does.
    if (sdl_->WasInit(0) == 0) sdl_->Quit();
}

void AudioEngine::play(const QString& path, Clock::time_point requestedAt) {
    if (path.isEmpty()) {
        alert_();
        return;
    }
    if (!openDevice()) {
        // No sound anyway, but a bad path still earns its alert.
        if (!decodesWithoutDevice(path)) alert_();
        return;
    }
    Mix_Chunk* chunk = chunkFor(path);
    if (!chunk) {
        alert_();
        return;
    }
    const auto now = Clock::now();
    if (now - requestedAt > kStalePlay) return;
    // The one channel: whatever plays on it stops and this starts from its first sample.
    if (sdl_->PlayChannelTimed(0, chunk, 0, -1) < 0) {
        alert_();
        return;
    }
    const auto length =
        std::chrono::milliseconds(chunk->alen * 1000LL / (kRate * kChannels * SDL_AUDIO_BITSIZE(kFormat) / 8));
    closeAt_ = std::max(closeAt_, now + length + kIdleClose);
}

void AudioEngine::preload(const QString& path) {
    // Decoding needs the open device: SDL_mixer decodes straight into its format.
    if (!path.isEmpty() && openDevice()) chunkFor(path);
}

std::optional<Clock::time_point> AudioEngine::closeCheckAt() const {
    if (!deviceOpen_) return std::nullopt;
    return closeAt_;
}

void AudioEngine::closeIfIdle() {
    // The deadline already lies past the end of the last sound. Not asking the mixer whether
    // it still plays is deliberate: on a device whose server went away the channel never
    // finishes, and closing is what lets the next play start afresh.
    if (!deviceOpen_ || Clock::now() < closeAt_) return;
    sdl_->CloseAudio();  // the chunks stay: they are plain buffers in the pinned format
    deviceOpen_ = false;
}

bool AudioEngine::openDevice() {
    if (deviceOpen_) return true;
    if (Clock::now() < retryAt_ || !available()) return false;
    if ((sdlUp_ || startSdl()) && sdl_->OpenAudioDevice(kRate, kFormat, kChannels, bufferFrames_, nullptr, 0) == 0) {
        sdl_->AllocateChannels(1);
        deviceOpen_ = true;
        failureReported_ = false;
        closeAt_ = Clock::now() + kIdleClose;
        return true;
    }
    const std::string error = sdl_->GetError();
    if (sdlUp_) stopSdl();  // the next try starts SDL afresh and looks for drivers and devices again
    if (!failureReported_) {
        std::fprintf(stderr, "Tamayura: no sound: %s\n", error.c_str());
        failureReported_ = true;
    }
    retryAt_ = Clock::now() + kRetryDevice;
    return false;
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
    bufferFrames_ = driver == "pipewire" ? kPipeWireBufferFrames : kBufferFrames;
    return true;
}

void AudioEngine::stopSdl() {
    sdl_->QuitSubSystem(SDL_INIT_AUDIO);
    sdlUp_ = false;
}

Mix_Chunk* AudioEngine::chunkFor(const QString& path) {
    // Looked at before the read: a file rewritten while we read it shows a new stamp next time.
    const auto stamp = stampOf(path);
    if (auto found = cache_.find(path); found != cache_.end()) {
        if (stillValid(stamp, found->second.stamp)) return found->second.chunk;
        // Halts the channel if it still plays the old sound; the new one would cut it anyway.
        sdl_->FreeChunk(found->second.chunk);
        cache_.erase(found);
    }
    if (!stamp || !isShortWav(path, *stamp)) return nullptr;
    // Failures are not cached: the file may be put right while the editor runs.
    Mix_Chunk* chunk = sdl_->LoadWAV_RW_Mix(sdl_->RWFromFile(QFile::encodeName(path).constData(), "rb"), 1);
    if (chunk) cache_.emplace(path, Cached{chunk, *stamp});
    return chunk;
}

bool AudioEngine::decodesWithoutDevice(const QString& path) {
    // SDL's own WAV reader needs no device; it is the one SDL_mixer uses for WAV files,
    // and the editor's sounds are WAV files.
    const auto stamp = stampOf(path);
    if (auto found = decodable_.find(path); found != decodable_.end()) {
        if (stillValid(stamp, found->second)) return true;
        decodable_.erase(found);
    }
    if (!stamp || !isShortWav(path, *stamp)) return false;
    if (!sdl_) return true;
    SDL_RWops* file = sdl_->RWFromFile(QFile::encodeName(path).constData(), "rb");
    if (!file) return false;
    SDL_AudioSpec spec;
    Uint8* samples = nullptr;
    Uint32 length = 0;
    if (!sdl_->LoadWAV_RW(file, 1, &spec, &samples, &length)) return false;
    sdl_->FreeWAV(samples);
    decodable_.emplace(path, *stamp);
    return true;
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
            // them should find its chunk decoded.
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
        // Leaving this scope drops pending requests, frees the chunks and closes SDL,
        // with the queue unlocked.
    }
    std::lock_guard<std::mutex> lock(state->mutex);
    state->done = true;
    state->ended.notify_all();
}

}  // namespace platform
