#pragma once
// What every benchmark needs first: the component classes registered once and
// a quiet log.

#include "engine/log/log.h"
#include "engine/modules/modules.h"
#include "game/game.h"

namespace bench {

inline void registerEverything() {
    static bool done = false;
    if (done) return;
    done = true;
    engine::log::setQuiet(true);
    engine::registerEngineComponents();
    game::registerComponents();
}

}  // namespace bench
