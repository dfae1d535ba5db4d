#include "game/game.h"

#include "engine/registry/registry.h"
#include "game/audio/audio.h"
#include "game/base/fade.h"
#include "game/base/progress.h"
#include "game/control/control.h"
#include "game/control/hud.h"
#include "game/level/level.h"
#include "game/mechanisms/door.h"
#include "game/mechanisms/mechanisms.h"
#include "game/mechanisms/tween.h"
#include "game/promotion/ads_inapp_manager.h"
#include "game/promotion/cross_promotion.h"
#include "game/promotion/rating_manager.h"
#include "game/promotion/store_link.h"
#include "game/shell/boot.h"
#include "game/shell/main_menu.h"
#include "game/shell/notice.h"
#include "game/shell/page_button.h"
#include "game/shell/pause_menu.h"
#include "game/shell/popup.h"
#include "game/shell/privacy_panel.h"
#include "game/shell/results.h"
#include "game/shell/settings_panel.h"
#include "game/shell/text_size.h"
#include "kit/ads/ads.h"
#include "kit/character/character.h"
#include "kit/controls/controls.h"

namespace game {

void registerComponents() {
    using engine::registry;
    kit::registerControls();
    kit::registerCharacter();
    kit::registerAds();
    declarePageSettings();
    registry().add<GlobalGameObject>("GlobalGameObject");
    registry().add<Fader>("Fader");
    registry().add<DemoScript>("DemoScript");
    registry().add<MusicManager>("MusicManager");
    registry().add<SoundManager>("SoundManager");
    registry().add<PopUpManager>("PopUpManager");
    registry().add<SplashManager>("SplashManager");
    registry().add<LoadingMenu>("LoadingMenu");
    registry().add<Loading>("Loading");
    registry().add<ProgressBar>("ProgressBar");
    registry().add<MainMenuUIManager>("MainMenuUIManager");
    registry().add<LevelGrid>("LevelGrid");
    registry().add<Notice>("Notice");
    registry().add<PageButton>("PageButton");
    registry().add<PrivacyPanel>("PrivacyPanel");
    registry().add<MainGameUIManager>("MainGameUIManager");
    registry().add<LevelCompleted>("LevelCompleted");
    registry().add<LevelFailed>("LevelFailed");
    registry().add<ResultSummary>("ResultSummary");
    registry().add<SettingsSlider>("SettingsSlider");
    registry().add<SettingsPanel>("SettingsPanel");
    registry().add<TextSize>("TextSize");
    registry().add<GameLogic>("GameLogic");
    registry().add<SlowMotion>("SlowMotion");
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
    registry().add<DesktopKeys>("DesktopKeys");
    registry().add<LevelHud>("LevelHud");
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
    registry().add<OTween>("OTween");
    registry().add<Door>("Door");
    registry().add<DoorManager>("DoorManager");
    registry().add<DoorOpenLogic>("DoorOpenLogic");
    registry().add<AdsInappManager>("AdsInappManager");
    registry().add<CrossPromotion>("CrossPromotion");
    registry().add<RatingManager>("RatingManager");
}

}  // namespace game
