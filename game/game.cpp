/*
 * Gathers the registration of the kit's and the game's component classes in one function. The
 * kit's groups go first, then the page settings are declared, then the game's own classes follow
 * one by one. The function keeps no state and returns nothing, so a caller gets no result to
 * check.
 */
#include "game/game.h"

#include "engine/registry/registry.h"
#include "game/audio/audio.h"
#include "game/base/fade.h"
#include "game/base/progress.h"
#include "game/control/control.h"
#include "game/control/hud.h"
#include "game/level/level.h"
#include "game/level/resolution.h"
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

// A new component class of the game needs its own line here; defining the class and its bind does
// not add it to this list.
void registerComponents() {
    kit::registerControls();
    kit::registerCharacter();
    kit::registerAds();
    declarePageSettings();
    ENGINE_REGISTER(GlobalGameObject);
    ENGINE_REGISTER(Fader);
    ENGINE_REGISTER(DemoScript);
    ENGINE_REGISTER(MusicManager);
    ENGINE_REGISTER(SoundManager);
    ENGINE_REGISTER(PopUpManager);
    ENGINE_REGISTER(SplashManager);
    ENGINE_REGISTER(LoadingMenu);
    ENGINE_REGISTER(Loading);
    ENGINE_REGISTER(ProgressBar);
    ENGINE_REGISTER(MainMenuUIManager);
    ENGINE_REGISTER(LevelGrid);
    ENGINE_REGISTER(Notice);
    ENGINE_REGISTER(PageButton);
    ENGINE_REGISTER(PrivacyPanel);
    ENGINE_REGISTER(MainGameUIManager);
    ENGINE_REGISTER(LevelCompleted);
    ENGINE_REGISTER(LevelFailed);
    ENGINE_REGISTER(ResultSummary);
    ENGINE_REGISTER(SettingsSlider);
    ENGINE_REGISTER(SettingsPanel);
    ENGINE_REGISTER(TextSize);
    ENGINE_REGISTER(GameLogic);
    // GameLogic looks for this on its own object and SmoothMouseLook asks for the level's
    // instance. Both cope with a scene that has none.
    ENGINE_REGISTER(SlowMotion);
    ENGINE_REGISTER(ResolutionPicker);
    // Not to be confused with Destructible below: this one counts towards the win, the other only
    // swaps its object for a broken version.
    ENGINE_REGISTER(destruction);
    ENGINE_REGISTER(Destructible);
    ENGINE_REGISTER(BottleInstantiate);
    ENGINE_REGISTER(HealthPickup);
    // MoveStick and LookPad look this class up on the object named GameManager and do nothing when
    // it is not there.
    ENGINE_REGISTER(FPSPlayerController);
    ENGINE_REGISTER(InputControl);
    // SmoothMouseLook takes its player from this component on the main camera when it starts.
    ENGINE_REGISTER(CameraKick);
    ENGINE_REGISTER(SmoothMouseLook);
    ENGINE_REGISTER(MoveStick);
    ENGINE_REGISTER(LookPad);
    ENGINE_REGISTER(DesktopKeys);
    ENGINE_REGISTER(LevelHud);
    ENGINE_REGISTER(BulletLogic);
    ENGINE_REGISTER(BulletsDamage);
    ENGINE_REGISTER(ElevatorCrushCollider);
    ENGINE_REGISTER(EdgeClimbTriggerActivate);
    ENGINE_REGISTER(Rope);
    ENGINE_REGISTER(Rotate);
    ENGINE_REGISTER(WheelRotate);
    ENGINE_REGISTER(Worldmap);
    ENGINE_REGISTER(TurnAndMove);
    ENGINE_REGISTER(BillboardLaub);
    ENGINE_REGISTER(OTween);
    ENGINE_REGISTER(Door);
    ENGINE_REGISTER(DoorManager);
    ENGINE_REGISTER(DoorOpenLogic);
    ENGINE_REGISTER(AdsInappManager);
    ENGINE_REGISTER(CrossPromotion);
    ENGINE_REGISTER(RatingManager);
}

}  // namespace game
