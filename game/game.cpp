#include "game/game.h"

#include "engine/registry/registry.h"
#include "game/demo/demo.h"
#include "game/level/level.h"
#include "game/mechanisms/mechanisms.h"
#include "game/shell/shell.h"

namespace game {

void registerComponents() {
    using engine::registry;
    registry().add<GlobalGameObject>("GlobalGameObject");
    registry().add<Fader>("Fader");
    registry().add<DemoScript>("DemoScript");
    registry().add<GameLogic>("GameLogic");
    registry().add<BulletLogic>("BulletLogic");
    registry().add<BulletsDamage>("BulletsDamage");
    registry().add<Rotate>("Rotate");
    registry().add<WheelRotate>("WheelRotate");
    registry().add<Worldmap>("Worldmap");
    registry().add<TurnAndMove>("TurnAndMove");
    registry().add<BillboardLaub>("BillboardLaub");
    registry().add<DemoKeeper>("DemoKeeper");
    registry().add<DemoFlow>("DemoFlow");
}

}  // namespace game
