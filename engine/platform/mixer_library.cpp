/*
 * Supplies one process-wide table of SDL_mixer function pointers. Under Emscripten it is filled
 * from the linked symbols; elsewhere the shared library is opened on the first call, each symbol
 * is bound by name, and the table is handed out only if every bind succeeded. ALSA is reached the
 * same way, for the single function that installs a silent error handler.
 */
#include "engine/platform/mixer_library.h"

#include "engine/core/shared_library.h"

namespace engine {

namespace {

#ifdef __EMSCRIPTEN__
// The page links SDL_mixer into the program: no library to open.
const MixerLibrary* load(std::string&) {
    // Filled by position, so the order must follow the fields of MixerLibrary exactly. Neighbours
    // with the same signature, such as Mix_Pause and Mix_Resume, would swap without a compile
    // error.
    static const MixerLibrary linked{Mix_OpenAudio,        Mix_CloseAudio,   Mix_QuerySpec,   Mix_AllocateChannels,
                                     Mix_ReserveChannels,  Mix_GroupChannels, Mix_GroupAvailable, Mix_GroupOldest,
                                     Mix_SetPostMix,       Mix_RegisterEffect, Mix_UnregisterAllEffects, Mix_PlayChannel,
                                     Mix_HaltChannel,      Mix_Playing,      Mix_GetChunk,    Mix_Pause,
                                     Mix_Resume,           Mix_Volume,       Mix_SetPanning,  Mix_QuickLoad_RAW,
                                     Mix_FreeChunk,        Mix_LoadWAV_RW};
    return &linked;
}
#else
const MixerLibrary* load(std::string& error) {
    // Static because the pointers in the table lead into this library, which must stay open while
    // they are used.
    static SharedLibrary library{"libSDL2_mixer-2.0.so.0", "libSDL2_mixer-2.0.so"};
    static MixerLibrary mixer;
    // Runs once: the first failure ends the chain, and the result is kept, so a failed load is not
    // tried again. The table may then be half filled, which is why callers get nullptr instead;
    // error is still written on each such call.
    static const bool bound = library.loaded() && library.bind(mixer.OpenAudio, "Mix_OpenAudio") &&
                              library.bind(mixer.CloseAudio, "Mix_CloseAudio") && library.bind(mixer.QuerySpec, "Mix_QuerySpec") &&
                              library.bind(mixer.AllocateChannels, "Mix_AllocateChannels") &&
                              library.bind(mixer.ReserveChannels, "Mix_ReserveChannels") &&
                              library.bind(mixer.GroupChannels, "Mix_GroupChannels") &&
                              library.bind(mixer.GroupAvailable, "Mix_GroupAvailable") &&
                              library.bind(mixer.GroupOldest, "Mix_GroupOldest") && library.bind(mixer.SetPostMix, "Mix_SetPostMix") &&
                              library.bind(mixer.RegisterEffect, "Mix_RegisterEffect") &&
                              library.bind(mixer.UnregisterAllEffects, "Mix_UnregisterAllEffects") &&
                              library.bind(mixer.PlayChannel, "Mix_PlayChannel") && library.bind(mixer.HaltChannel, "Mix_HaltChannel") &&
                              library.bind(mixer.Playing, "Mix_Playing") && library.bind(mixer.GetChunk, "Mix_GetChunk") &&
                              library.bind(mixer.Pause, "Mix_Pause") && library.bind(mixer.Resume, "Mix_Resume") &&
                              library.bind(mixer.Volume, "Mix_Volume") && library.bind(mixer.SetPanning, "Mix_SetPanning") &&
                              library.bind(mixer.QuickLoad_RAW, "Mix_QuickLoad_RAW") && library.bind(mixer.FreeChunk, "Mix_FreeChunk") &&
                              library.bind(mixer.LoadWAV_RW, "Mix_LoadWAV_RW");
    if (bound) return &mixer;
    error = "cannot load SDL_mixer: " + library.error();
    return nullptr;
}

// ALSA's error handler, whose messages go nowhere.
void silent(const char*, int, const char*, int, const char*, ...) {}
#endif

}  // namespace

const MixerLibrary* mixerLibrary(std::string& error) { return load(error); }

void quietAlsa() {
#ifndef __EMSCRIPTEN__
    // SDL opens ALSA itself, by this name; this one is the same library, its handler the same.
    static SharedLibrary alsa{"libasound.so.2"};
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    int (*setHandler)(Handler) = nullptr;
    // The order guards the call: setHandler is still null unless the bind succeeded. Later calls
    // skip this initialiser, so their own null setHandler is never used.
    static const bool quiet = alsa.loaded() && alsa.bind(setHandler, "snd_lib_error_set_handler") && setHandler(silent) == 0;
    static_cast<void>(quiet);
#endif
}

}  // namespace engine
