#pragma once
// SDL_mixer, as the sound device uses it: loaded when the device first opens,
// so that a run without sound never loads it (nor the synthesisers and sound
// servers it pulls in).

#include <SDL_mixer.h>

#include <string>

namespace engine {

/// SDL_mixer's entry points, named as its functions without the Mix_ prefix.
struct MixerLibrary {
    decltype(&Mix_OpenAudio) OpenAudio = nullptr;
    decltype(&Mix_CloseAudio) CloseAudio = nullptr;
    decltype(&Mix_QuerySpec) QuerySpec = nullptr;
    decltype(&Mix_AllocateChannels) AllocateChannels = nullptr;
    decltype(&Mix_ReserveChannels) ReserveChannels = nullptr;
    decltype(&Mix_GroupChannels) GroupChannels = nullptr;
    decltype(&Mix_GroupAvailable) GroupAvailable = nullptr;
    decltype(&Mix_GroupOldest) GroupOldest = nullptr;
    decltype(&Mix_SetPostMix) SetPostMix = nullptr;
    decltype(&Mix_RegisterEffect) RegisterEffect = nullptr;
    decltype(&Mix_UnregisterAllEffects) UnregisterAllEffects = nullptr;
    decltype(&Mix_PlayChannel) PlayChannel = nullptr;
    decltype(&Mix_HaltChannel) HaltChannel = nullptr;
    decltype(&Mix_Playing) Playing = nullptr;
    decltype(&Mix_GetChunk) GetChunk = nullptr;
    decltype(&Mix_Pause) Pause = nullptr;
    decltype(&Mix_Resume) Resume = nullptr;
    decltype(&Mix_Volume) Volume = nullptr;
    decltype(&Mix_SetPanning) SetPanning = nullptr;
    decltype(&Mix_QuickLoad_RAW) QuickLoad_RAW = nullptr;
    decltype(&Mix_FreeChunk) FreeChunk = nullptr;
    decltype(&Mix_LoadWAV_RW) LoadWAV_RW = nullptr;  // decodes an Ogg Vorbis clip
};

/// SDL_mixer, loaded on the first call and kept for the process; nullptr, and
/// error saying why, when it cannot be loaded.
const MixerLibrary* mixerLibrary(std::string& error);

/// Sends ALSA's own messages (the lines it prints on a machine without a
/// sound card) nowhere, when ALSA is there to ask: the game says in one line
/// of its own when the device does not open. Call before opening the device.
void quietAlsa();

}  // namespace engine
