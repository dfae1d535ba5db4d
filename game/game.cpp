#include "game/game.h"

#include "engine/registry/registry.h"
#include "game/demo/demo.h"

namespace game {

void registerComponents() {
    engine::registry().add<DemoKeeper>("DemoKeeper");
    engine::registry().add<DemoFlow>("DemoFlow");
}

}  // namespace game
