#pragma once
// The level's heads-up display: the crosshair that marks where a shot would
// land, the hit markers, the banner that says why the level ended (and, with
// the shots spent and targets left, how to end it), the timer's and the shots
// counter's warnings, the buttons shown only where they do something, a buzz
// on button presses, the edge an ad banner takes left free, the controls on
// the side of the player's hand, and steady colours for reduced motion.

#include <string>
#include <vector>

#include "engine/render/particles.h"
#include "engine/scene/component.h"
#include "engine/ui/ui.h"
#include "game/base/player_settings.h"
#include "game/control/control.h"
#include "game/level/level.h"

namespace game {

/// Sits on the level's canvas; finds "GameManager" when it starts.
class LevelHud : public engine::Component {
public:
    enum class Ending { None, AllTargetsDown, TimeUp, OutOfShots, HostageHit };
    /// What a shot fired now would meet, as the crosshair shows it.
    enum class CrosshairState { None, OnTarget, Hostage };

    engine::ObjectRef crosshair;      // moved to where the muzzle's ray meets the scene; drawn in the player's style
    engine::ObjectRef hitMarker;      // shown for markerTime after a shot hits a target
    engine::ObjectRef hostageMarker;  // likewise for a shot at the hostage
    engine::ObjectRef banner;         // shown once the level has ended
    engine::Ref<engine::Text> bannerText;
    engine::ObjectRef bannerHint;     // the line under the banner: what to do now
    engine::Ref<engine::Text> bannerHintText;
    engine::ObjectRef fireButton;     // pulses while the only thing left to do is to press it
    engine::Ref<engine::Text> timerText;
    engine::Ref<engine::Text> ammoText;
    engine::ObjectRef weaponButton;   // shown while the player holds more than one weapon
    engine::ObjectRef useButton;      // shown while the level has an active "Usable" object
    engine::Ref<engine::ParticleBurst> impactPuff;  // thrown where a shot meets anything but a target
    std::vector<engine::ObjectRef> mirrored;  // the controls that change sides for a left hand, with what they hold
    engine::ObjectRef weapon;         // held on the other side, and lower, for a left hand
    glm::vec2 leftHandShift{0, -0.03f};  // metres the weapon moves in (x) and up (y) from its mirrored place
    float markerTime = 0.3f;          // seconds of game time
    float onTargetScale = 0.85f;      // the crosshair's size over a target, of its resting size: the ticks or the ring close in
    float warningTime = 5;            // seconds left when the timer turns red and pulses
    engine::Color warningColor{1, 0.27f, 0.2f, 1};
    // The banner's texts, by their ids in the string tables.
    std::string allTargetsKey = "banner.all_targets_down";
    std::string timeUpKey = "banner.time_up";
    std::string outOfShotsKey = "banner.out_of_shots";
    std::string hostageKey = "banner.hostage_hit";
    std::string outOfShotsHintKey = "banner.out_of_shots_hint";
    float pulsePeriod = 0.8f;         // seconds of game time per beat of the FIRE button
    float pulseBrightness = 0.6f;     // how much brighter the FIRE button is at the top of a beat
    int vibrationMs = 20;             // the buzz of a button press, when the player's setting is on
    // State:
    // Why the level ended, as the banner says it: the first reason, until a fade
    // under way shows that the scene of another reason will load. A win's banner
    // shows once the slow motion of the last break is over.
    Ending ending = Ending::None;
    CrosshairState crosshairState = CrosshairState::None;  // this frame's, after the camera is placed

    static void bind(engine::ClassBuilder<LevelHud>& b);
    void onStarted() override;
    void onUpdate() override;
    /// After the camera is placed, so that the crosshair matches this frame's view.
    void onLateUpdate() override;

private:
    void showShot();
    void showEnding();
    void noteEndings();
    /// No shots left, targets left, and no shot on its way to a target.
    bool outOfShots() const;
    void showBanner(Ending shown, bool hint);
    void pulseFire(bool on);
    void warnTimer();
    void warnAmmo();
    void showUsefulButtons();
    void keepClearOfTheAdBanner();
    void buzz();
    void styleCrosshair(engine::SceneObject& mark);
    /// Puts the mirrored controls and the weapon on the side of the stored hand.
    void takeHand(bool left);

    struct Placement {
        engine::ObjectRef object;
        glm::vec2 anchorMin{0}, anchorMax{0}, offsetMin{0}, offsetMax{0};  // as the scene has them, for a right hand
    };
    std::vector<Placement> m_rightHanded;
    bool m_leftHanded = false;
    bool m_relayout = false;          // the ad banner's clearance is worked out again
    glm::vec3 m_weaponShift{0};       // the hand's move applied to the weapon's position
    glm::quat m_weaponTurn{1, 0, 0, 0};  // the weapon's scene rotation

    struct EdgeElement {
        engine::ObjectRef object;
        bool top = true;  // anchored to the top edge, else to the bottom
        glm::vec2 restMin{0}, restMax{0};
    };
    std::vector<EdgeElement> m_edgeElements;  // moved away from an edge that an ad banner takes
    bool m_bannerShowing = false;
    engine::Rect m_bannerRect;

    engine::Ref<FPSPlayerController> m_surface;
    engine::Ref<GameLogic> m_logic;
    glm::vec2 m_crosshairHalf{0};     // canvas units, as the scene sets it
    int m_shotSeen = 0;
    Ending m_firstReason = Ending::None;
    Ending m_firstLoss = Ending::None;
    bool m_won = false;
    bool m_pulsing = false;
    double m_pulseSince = 0;
    engine::Color m_fireColor;
    double m_markerOff = 0;
    int m_lastAmmo = -1;
    double m_ammoFlashEnd = 0;
    double m_nextUseCheck = 0;
    int m_timerFont = 0;
    engine::Color m_timerColor;
    engine::Color m_ammoColor;
};

/// The crosshair's colour in state, over the player's resting choice; from kCrosshairPalette.
engine::Color crosshairTint(CrosshairColor resting, LevelHud::CrosshairState state);

}  // namespace game
