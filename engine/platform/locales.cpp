// The device's preferred languages (see platform.h).
#include <SDL.h>

#include "engine/platform/platform.h"

namespace engine {

std::vector<std::string> preferredLocales() {
    std::vector<std::string> out;
    SDL_Locale* locales = SDL_GetPreferredLocales();
    // SDL ends the list with an entry whose language is null; a null list skips the loop, and
    // freeing null does nothing.
    for (const SDL_Locale* l = locales; l && l->language; ++l)
        out.push_back(std::string(l->language) + (l->country ? std::string("_") + l->country : std::string()));
    SDL_free(locales);
    return out;
}

}  // namespace engine
