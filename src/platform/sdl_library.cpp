/*
 * Finds SDL2 at run time and fills a table of function pointers from it. The library is opened
 * first, then each function is looked up by name, and the table is handed out only when every
 * lookup succeeded. A failure at either step prints one line to stderr and gives nullptr.
 */
#include "platform/sdl_library.h"

#include <QLibrary>

#include <cstdio>

namespace platform {
namespace {

bool open(QLibrary& lib, const char* versioned, const char* plain) {
    // On Linux this looks for libSDL2-2.0.so.0; the plain name below falls back to libSDL2.so.
    lib.setFileNameAndVersion(QString::fromLatin1(versioned), 0);
    if (lib.load()) return true;
    lib.setFileName(QString::fromLatin1(plain));
    return lib.load();
}

template <typename F>
bool resolve(QLibrary& lib, const char* name, F& into) {
    // F comes from the field and the cast is unchecked: a name paired with the wrong field still
    // compiles.
    into = reinterpret_cast<F>(lib.resolve(name));
    return into != nullptr;
}

SdlLibrary* loadLibraries() {
    static QLibrary sdl;  // kept loaded for the rest of the run
    if (!open(sdl, "SDL2-2.0", "SDL2")) {
        std::fprintf(stderr, "Tamayura: no sound: SDL2 is not installed\n");
        return nullptr;
    }
    static SdlLibrary api;
    // The chain stops at the first missing name and leaves the later fields null, so a partial
    // table must not be returned.
    const bool ok =
        resolve(sdl, "SDL_SetHint", api.SetHint) && resolve(sdl, "SDL_SetHintWithPriority", api.SetHintWithPriority) &&
        resolve(sdl, "SDL_InitSubSystem", api.InitSubSystem) && resolve(sdl, "SDL_QuitSubSystem", api.QuitSubSystem) &&
        resolve(sdl, "SDL_WasInit", api.WasInit) && resolve(sdl, "SDL_Quit", api.Quit) &&
        resolve(sdl, "SDL_EventState", api.EventState) && resolve(sdl, "SDL_GetError", api.GetError) &&
        resolve(sdl, "SDL_GetCurrentAudioDriver", api.GetCurrentAudioDriver) &&
        resolve(sdl, "SDL_RWFromFile", api.RWFromFile) && resolve(sdl, "SDL_LoadWAV_RW", api.LoadWAV_RW) &&
        resolve(sdl, "SDL_FreeWAV", api.FreeWAV) && resolve(sdl, "SDL_BuildAudioCVT", api.BuildAudioCVT) &&
        resolve(sdl, "SDL_ConvertAudio", api.ConvertAudio) &&
        resolve(sdl, "SDL_OpenAudioDevice", api.OpenAudioDevice) &&
        resolve(sdl, "SDL_PauseAudioDevice", api.PauseAudioDevice) &&
        resolve(sdl, "SDL_LockAudioDevice", api.LockAudioDevice) &&
        resolve(sdl, "SDL_UnlockAudioDevice", api.UnlockAudioDevice) &&
        resolve(sdl, "SDL_CloseAudioDevice", api.CloseAudioDevice) &&
        resolve(sdl, "SDL_GetAudioDeviceStatus", api.GetAudioDeviceStatus);
    if (!ok) {
        std::fprintf(stderr, "Tamayura: no sound: this SDL2 lacks a function the editor needs\n");
        return nullptr;
    }
    return &api;
}

}  // namespace

const SdlLibrary* SdlLibrary::load() {
    // A nullptr is kept too: a failed load is not tried again in this run.
    static const SdlLibrary* api = loadLibraries();
    return api;
}

}  // namespace platform
