// Looks the OpenGL entry points up in the current context.
#include "engine/platform/gl_loader.h"

#include <SDL.h>
#ifdef __EMSCRIPTEN__
#include <emscripten/html5_webgl.h>
#endif

namespace engine {

// The one definition behind each extern in the header, null until loadGl fills it.
#define ENGINE_GL_DEFINE(type, name) type name = nullptr;
ENGINE_GL_FUNCTIONS(ENGINE_GL_DEFINE)
#undef ENGINE_GL_DEFINE

#ifdef __EMSCRIPTEN__
#define ENGINE_GL_PROC emscripten_webgl_get_proc_address
#else
#define ENGINE_GL_PROC SDL_GL_GetProcAddress
#endif

bool loadGl(std::string& error) {
// The return leaves loadGl itself, so at the first missing name the pointers before it are already
// set and those after it are untouched. #name turns the identifier into the string to look up.
#define ENGINE_GL_LOAD(type, name)                                       \
    name = reinterpret_cast<type>(ENGINE_GL_PROC(#name));                \
    if (!name) {                                                         \
        error = "the OpenGL driver lacks " #name;                        \
        return false;                                                    \
    }
    ENGINE_GL_FUNCTIONS(ENGINE_GL_LOAD)
#undef ENGINE_GL_LOAD
    return true;
}

}  // namespace engine
