#pragma once
// The reference window for the rendering and start-up benchmarks: the kind of
// window and context the game opens, and nothing drawn into it but a clear.

#include <SDL.h>

namespace bench {

struct BareWindow {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    void (*clearColor)(float, float, float, float) = nullptr;
    void (*clear)(unsigned) = nullptr;
};

/// Opens a 1280 x 720 window with an OpenGL 3.3 core context, after
/// SDL_Init(SDL_INIT_VIDEO). clear is nullptr when that fails; the caller
/// closes what was made.
inline BareWindow openBareWindow(const char* title) {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    BareWindow w;
    w.window = SDL_CreateWindow(title, 0, 0, 1280, 720, SDL_WINDOW_OPENGL);
    w.context = w.window ? SDL_GL_CreateContext(w.window) : nullptr;
    if (!w.context) return w;
    w.clearColor = reinterpret_cast<void (*)(float, float, float, float)>(SDL_GL_GetProcAddress("glClearColor"));
    w.clear = reinterpret_cast<void (*)(unsigned)>(SDL_GL_GetProcAddress("glClear"));
    if (!w.clearColor) w.clear = nullptr;
    return w;
}

/// Both buffers' bits for clear.
constexpr unsigned kColorAndDepth = 0x00004000 | 0x00000100;

}  // namespace bench
