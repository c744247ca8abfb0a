/*
 * Opens the two libraries at run time and fills a table of function pointers from them, so the
 * program also starts where they are missing. load keeps the first answer, failure included: a
 * null result stays null for the run, and its message is printed once. The table is handed out
 * only when every name was found, so callers need to test just the returned pointer.
 */
#include "platform/sdl_library.h"

#include <QLibrary>

#include <cstdio>

namespace platform {
namespace {

// On Linux the versioned name gives libSDL2-2.0.so.0, which the runtime package installs; the
// plain libSDL2.so often comes only with the development package.
bool open(QLibrary& lib, const char* versioned, const char* plain) {
    lib.setFileNameAndVersion(QString::fromLatin1(versioned), 0);
    if (lib.load()) return true;
    lib.setFileName(QString::fromLatin1(plain));
    return lib.load();
}

// F is deduced from the table's field, so the cast takes its signature from the SDL headers.
template <typename F>
bool resolve(QLibrary& lib, const char* name, F& into) {
    into = reinterpret_cast<F>(lib.resolve(name));
    return into != nullptr;
}

SdlLibrary* loadLibraries() {
    static QLibrary sdl, mixer;  // kept loaded for the rest of the run
    if (!open(sdl, "SDL2-2.0", "SDL2") || !open(mixer, "SDL2_mixer-2.0", "SDL2_mixer")) {
        std::fprintf(stderr, "Tamayura: no sound: SDL2_mixer is not installed\n");
        return nullptr;
    }
    // Static, because the pointer returned outlives this call.
    static SdlLibrary api;
    const bool ok =
        resolve(sdl, "SDL_SetHint", api.SetHint) && resolve(sdl, "SDL_SetHintWithPriority", api.SetHintWithPriority) &&
        resolve(sdl, "SDL_InitSubSystem", api.InitSubSystem) && resolve(sdl, "SDL_QuitSubSystem", api.QuitSubSystem) &&
        resolve(sdl, "SDL_WasInit", api.WasInit) && resolve(sdl, "SDL_Quit", api.Quit) &&
        resolve(sdl, "SDL_EventState", api.EventState) && resolve(sdl, "SDL_GetError", api.GetError) &&
        resolve(sdl, "SDL_GetCurrentAudioDriver", api.GetCurrentAudioDriver) &&
        resolve(sdl, "SDL_RWFromFile", api.RWFromFile) && resolve(sdl, "SDL_LoadWAV_RW", api.LoadWAV_RW) &&
        resolve(sdl, "SDL_FreeWAV", api.FreeWAV) && resolve(mixer, "Mix_OpenAudioDevice", api.OpenAudioDevice) &&
        resolve(mixer, "Mix_CloseAudio", api.CloseAudio) &&
        resolve(mixer, "Mix_AllocateChannels", api.AllocateChannels) &&
        resolve(mixer, "Mix_LoadWAV_RW", api.LoadWAV_RW_Mix) && resolve(mixer, "Mix_FreeChunk", api.FreeChunk) &&
        resolve(mixer, "Mix_PlayChannelTimed", api.PlayChannelTimed) &&
        resolve(mixer, "Mix_HaltChannel", api.HaltChannel);
    if (!ok) {
        std::fprintf(stderr, "Tamayura: no sound: this SDL2_mixer lacks a function the editor needs\n");
        return nullptr;
    }
    return &api;
}

}  // namespace

const SdlLibrary* SdlLibrary::load() {
    static const SdlLibrary* api = loadLibraries();
    return api;
}

}  // namespace platform
