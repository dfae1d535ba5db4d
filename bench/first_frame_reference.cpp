// The floor under the game's cold start: a process that opens the same kind of
// window and OpenGL 3.3 context, clears and swaps once, then says so on the
// file named by its argument and waits to be ended.

#include <SDL.h>

#include "bench/bare_window.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2 || SDL_Init(SDL_INIT_VIDEO) != 0) return 2;
    const bench::BareWindow w = bench::openBareWindow("first frame");
    if (!w.clear) return 2;
    w.clear(bench::kColorAndDepth);
    SDL_GL_SwapWindow(w.window);
    if (std::FILE* f = std::fopen(argv[1], "w")) {
        std::fputs("first frame drawn\n", f);
        std::fclose(f);
    }
    SDL_Delay(10000);
    return 0;
}
