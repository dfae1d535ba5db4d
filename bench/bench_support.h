#pragma once
// What every benchmark needs first: the component classes registered once and
// a quiet log.

#include "engine/log/log.h"
#include "engine/runtime/runtime.h"
#include "game/game.h"

namespace bench {

inline void registerEverything() {
    static bool done = false;
    if (done) return;
    done = true;
    engine::log::setQuiet(true);
    engine::registerRuntimeComponents();
    game::registerComponents();
}

}  // namespace bench
