#include "game/game.h"

#include "engine/registry/registry.h"
#include "game/control/control.h"
#include "game/demo/demo.h"
#include "game/level/level.h"
#include "game/mechanisms/mechanisms.h"
#include "game/promotion/ads_inapp_manager.h"
#include "game/promotion/cross_promotion.h"
#include "game/promotion/rating_manager.h"
#include "game/shell/shell.h"
#include "kit/ads/ads.h"
#include "kit/character/character.h"
#include "kit/controls/controls.h"

namespace game {

void registerComponents() {
    using engine::registry;
    kit::registerControls();
    kit::registerCharacter();
    kit::registerAds();
    registry().add<GlobalGameObject>("GlobalGameObject");
    registry().add<Fader>("Fader");
    registry().add<DemoScript>("DemoScript");
    registry().add<GameLogic>("GameLogic");
    registry().add<destruction>("destruction");
    registry().add<Destructible>("Destructible");
    registry().add<BottleInstantiate>("BottleInstantiate");
    registry().add<HealthPickup>("HealthPickup");
    registry().add<FPSPlayerController>("FPSPlayerController");
    registry().add<InputControl>("InputControl");
    registry().add<CameraKick>("CameraKick");
    registry().add<SmoothMouseLook>("SmoothMouseLook");
    registry().add<MoveStick>("MoveStick");
    registry().add<LookPad>("LookPad");
    registry().add<BulletLogic>("BulletLogic");
    registry().add<BulletsDamage>("BulletsDamage");
    registry().add<ElevatorCrushCollider>("ElevatorCrushCollider");
    registry().add<EdgeClimbTriggerActivate>("EdgeClimbTriggerActivate");
    registry().add<Rope>("Rope");
    registry().add<Rotate>("Rotate");
    registry().add<WheelRotate>("WheelRotate");
    registry().add<Worldmap>("Worldmap");
    registry().add<TurnAndMove>("TurnAndMove");
    registry().add<BillboardLaub>("BillboardLaub");
    registry().add<AdsInappManager>("AdsInappManager");
    registry().add<CrossPromotion>("CrossPromotion");
    registry().add<RatingManager>("RatingManager");
    registry().add<DemoKeeper>("DemoKeeper");
    registry().add<DemoFlow>("DemoFlow");
}

}  // namespace game
