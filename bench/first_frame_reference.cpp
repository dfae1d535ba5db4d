// The floor under the game's cold start: a process that opens the same kind of
// window and OpenGL 3.3 context, clears and swaps once, then says so on the
// file named by its argument and waits to be ended.

#include <SDL.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2 || SDL_Init(SDL_INIT_VIDEO) != 0) return 2;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_Window* window = SDL_CreateWindow("first frame", 0, 0, 1280, 720, SDL_WINDOW_OPENGL);
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    using Clear = void (*)(unsigned);
    auto clear = context ? reinterpret_cast<Clear>(SDL_GL_GetProcAddress("glClear")) : nullptr;
    if (!clear) return 2;
    constexpr unsigned kColorAndDepth = 0x00004000 | 0x00000100;
    clear(kColorAndDepth);
    SDL_GL_SwapWindow(window);
    if (std::FILE* f = std::fopen(argv[1], "w")) {
        std::fputs("first frame drawn\n", f);
        std::fclose(f);
    }
    SDL_Delay(10000);
    return 0;
}
