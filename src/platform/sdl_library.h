#pragma once
// SDL2 and SDL2_mixer, opened on the audio thread rather than linked: they bring
// some forty libraries of their own, and loading those before main delayed the
// window by a third.

#include <SDL.h>
#include <SDL_mixer.h>

namespace platform {

struct SdlLibrary {
    decltype(&::SDL_SetHint) SetHint;
    decltype(&::SDL_SetHintWithPriority) SetHintWithPriority;
    decltype(&::SDL_InitSubSystem) InitSubSystem;
    decltype(&::SDL_QuitSubSystem) QuitSubSystem;
    decltype(&::SDL_WasInit) WasInit;
    decltype(&::SDL_Quit) Quit;
    decltype(&::SDL_EventState) EventState;
    decltype(&::SDL_GetError) GetError;
    decltype(&::SDL_GetCurrentAudioDriver) GetCurrentAudioDriver;
    decltype(&::SDL_RWFromFile) RWFromFile;
    decltype(&::SDL_LoadWAV_RW) LoadWAV_RW;
    decltype(&::SDL_FreeWAV) FreeWAV;
    decltype(&::Mix_OpenAudioDevice) OpenAudioDevice;
    decltype(&::Mix_CloseAudio) CloseAudio;
    decltype(&::Mix_AllocateChannels) AllocateChannels;
    decltype(&::Mix_LoadWAV_RW) LoadWAV_RW_Mix;
    decltype(&::Mix_FreeChunk) FreeChunk;
    decltype(&::Mix_PlayChannelTimed) PlayChannelTimed;
    decltype(&::Mix_HaltChannel) HaltChannel;

    // The libraries, loaded once for the run; nullptr when they are not installed.
    // Call from the audio thread only.
    static const SdlLibrary* load();
};

}  // namespace platform
