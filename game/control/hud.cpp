/*
 * Drives the level's display by polling: each frame it compares the shot controller's and the
 * level logic's current state with what it saw before, and shows, hides or tints the elements to
 * match. Start-up records how the scene places and colours them, and the tints, font size,
 * mirrored layout and weapon turn are worked out from those records. The update pass settles the
 * hand, markers, banner, warnings and buttons, then makes room for an ad. The late pass casts the
 * aiming ray and places the crosshair, with the hit markers on the same spot.
 */
#include "game/control/hud.h"

#include <cmath>

#include "engine/locale/strings.h"
#include "engine/camera/camera.h"
#include "engine/input/haptics.h"
#include "engine/render/view_model.h"
#include "game/base/fade.h"
#include "game/base/player_settings.h"
#include "kit/character/character.h"
#include "kit/controls/control_art.h"
#include "kit/controls/controls.h"

namespace game {

using namespace engine;

// The names listed for the two enum fields stand in the enumerators' order, None first, so a new
// enumerator needs its name at the matching place.
void LevelHud::bind(ClassBuilder<LevelHud>& b) {
    b.field("crosshair", &LevelHud::crosshair)
        .field("hitMarker", &LevelHud::hitMarker)
        .field("hostageMarker", &LevelHud::hostageMarker)
        .field("banner", &LevelHud::banner)
        .field("bannerText", &LevelHud::bannerText)
        .field("bannerHint", &LevelHud::bannerHint)
        .field("bannerHintText", &LevelHud::bannerHintText)
        .field("fireButton", &LevelHud::fireButton)
        .field("timerText", &LevelHud::timerText)
        .field("ammoText", &LevelHud::ammoText)
        .field("weaponButton", &LevelHud::weaponButton)
        .field("useButton", &LevelHud::useButton)
        .field("impactPuff", &LevelHud::impactPuff)
        .field("mirrored", &LevelHud::mirrored)
        .field("weapon", &LevelHud::weapon)
        .field("leftHandShift", &LevelHud::leftHandShift)
        .field("markerTime", &LevelHud::markerTime)
        .field("onTargetScale", &LevelHud::onTargetScale)
        .field("warningTime", &LevelHud::warningTime)
        .field("warningColor", &LevelHud::warningColor)
        .field("allTargetsKey", &LevelHud::allTargetsKey)
        .field("timeUpKey", &LevelHud::timeUpKey)
        .field("outOfShotsKey", &LevelHud::outOfShotsKey)
        .field("hostageKey", &LevelHud::hostageKey)
        .field("outOfShotsHintKey", &LevelHud::outOfShotsHintKey)
        .field("pulsePeriod", &LevelHud::pulsePeriod)
        .field("pulseBrightness", &LevelHud::pulseBrightness)
        .field("vibrationMs", &LevelHud::vibrationMs)
        .field("ending", &LevelHud::ending, {"None", "AllTargetsDown", "TimeUp", "OutOfShots", "HostageHit"})
        .field("crosshairState", &LevelHud::crosshairState, {"None", "OnTarget", "Hostage"});
}

namespace {

// Depth first, a parent before its own children. The root itself is not visited, so a caller that
// wants it included handles it separately, as onStarted does for the mirrored controls.
void forEachBelow(SceneObject& root, const std::function<void(SceneObject&)>& visit) {
    for (SceneObject* child : root.children()) {
        visit(*child);
        forEachBelow(*child, visit);
    }
}

// An unset reference is passed over, and setActive is called on a change alone, so the methods
// here can call this every frame. The test is on the object's own flag: a hidden parent does not
// make it look switched off.
void show(const ObjectRef& o, bool visible) {
    if (SceneObject* object = o.get(); object && object->activeSelf() != visible) object->setActive(visible);
}

}  // namespace

// Takes the baselines, so it has to run before any other method here moves, tints or resizes an
// element. Missing objects are tolerated one by one: the part that needs them is skipped and the
// rest still works.
void LevelHud::onStarted() {
    if (SceneObject* manager = world().find("GameManager")) {
        m_surface = manager->component<FPSPlayerController>();
        m_logic = manager->component<GameLogic>();
    }
    if (Text* t = timerText.get()) {
        m_timerFont = t->fontSize;
        m_timerColor = t->color;
    }
    if (Text* t = ammoText.get()) m_ammoColor = t->color;
    // With both anchors at one point, the offsets' difference is the size: offsets of -32 and 32
    // give a half size of 32.
    if (const auto* r = crosshair.get() ? crosshair->component<UiRect>() : nullptr) m_crosshairHalf = (r->offsetMax - r->offsetMin) * 0.5f;
    if (const Image* fire = fireButton ? fireButton->component<Image>() : nullptr) m_fireColor = fire->color;
    show(hitMarker, false);
    show(hostageMarker, false);
    show(banner, false);
    show(bannerHint, false);
    // Direct children alone are candidates, and they must be pinned to one horizontal edge: a
    // vertical anchor of 0 is the top, 1 the bottom. Elements stretched between the edges or
    // anchored partway down never move for the ad.
    for (SceneObject* child : object().children())
        if (const auto* rect = child->component<UiRect>(); rect && rect->anchorMin.y == rect->anchorMax.y &&
                                                          (rect->anchorMin.y == 0 || rect->anchorMin.y == 1))
            m_edgeElements.push_back({child, rect->anchorMin.y == 0, rect->offsetMin, rect->offsetMax});
    // Called for a control and for everything under it, because each rectangle is mirrored within
    // its own parent. Mirroring the outer one alone would leave its contents in their right-handed
    // arrangement.
    const auto keep = [this](SceneObject& o) {
        if (const auto* r = o.component<UiRect>()) m_rightHanded.push_back({&o, r->anchorMin, r->anchorMax, r->offsetMin, r->offsetMax});
    };
    for (const ObjectRef& ref : mirrored)
        if (SceneObject* o = ref.get()) {
            keep(*o);
            forEachBelow(*o, keep);
        }
    if (SceneObject* w = weapon.get()) m_weaponTurn = w->localRotation();
    // The listeners hold a Ref instead of a bare this, so a press that comes after the display is
    // gone does nothing. Buttons are collected once, so one added later gets no buzz.
    const Ref<LevelHud> self(this);
    forEachBelow(object(), [&](SceneObject& o) {
        if (auto* button = o.component<kit::ControlButton>())
            button->onPress.addListener([self] {
                if (LevelHud* hud = self.get()) hud->buzz();
            });
    });
}

// The hand comes before the ad's clearance: takeHand rewrites offsets and asks for a new layout,
// which the last call carries out in the same frame.
void LevelHud::onUpdate() {
    // Read from the stored settings every frame, so a change in mid-level is picked up. Without
    // stored settings the layout is right-handed.
    const bool left = world().hasPrefs() && PlayerSettings::load(world().prefs()).leftHanded;
    if (left != m_leftHanded) takeHand(left);
    showShot();
    showEnding();
    warnTimer();
    warnAmmo();
    showUsefulButtons();
    keepClearOfTheAdBanner();
}

// Does work when the ad appears, leaves or changes its rectangle, or when takeHand has asked for
// it. Each element goes back to its rest offsets first and is then pushed out of the ad's way if
// the two overlap.
void LevelHud::keepClearOfTheAdBanner() {
    // The ad service's banner, when it shows, holds a stretch of the top or the bottom edge.
    const SceneObject* ad = world().findPath("AdsSdk/Banner");
    const bool showing = ad && ad->activeInHierarchy();
    const Rect bannerRect = showing ? world().ui().rectOf(*ad) : Rect{};
    if (showing == m_bannerShowing && bannerRect == m_bannerRect && !m_relayout) return;
    m_relayout = false;
    m_bannerShowing = showing;
    m_bannerRect = bannerRect;
    const Canvas* canvas = object().component<Canvas>();
    // Screen pixels per canvas unit. The rectangles are compared in pixels but offsets are in
    // canvas units, so a shift is divided by this; a scale of 0 leaves the elements at rest.
    const float scale = canvas ? canvas->scaleFactor(world().screenSize()) : 0;
    for (const EdgeElement& e : m_edgeElements) {
        auto* rect = e.object ? e.object->component<UiRect>() : nullptr;
        if (!rect) continue;
        // Must come before the rectangle is measured: measuring an element that is already shifted
        // would find no overlap and drop the clearance, or add a second shift to the first.
        rect->offsetMin = e.restMin;
        rect->offsetMax = e.restMax;
        if (!showing || !(scale > 0)) continue;
        const Rect r = world().ui().rectOf(*e.object.get());
        // The comparisons are strict, so an element that merely touches the ad's edge stays where
        // it is.
        const bool across = r.x < bannerRect.x + bannerRect.width && bannerRect.x < r.x + r.width;
        const bool under = r.y < bannerRect.y + bannerRect.height && bannerRect.y < r.y + r.height;
        if (!across || !under) continue;
        // Just clear of the banner, on the side away from its edge.
        const float shift = e.top ? (bannerRect.y + bannerRect.height - r.y) / scale : (bannerRect.y - (r.y + r.height)) / scale;
        // Y grows downwards. With a scale of 2, a top ad from 0 to 100 pixels and an element at
        // 20, the shift is (100 - 20) / 2 = 40 units down. For a bottom ad starting at 900 and an
        // element from 850 to 950, it is -25, upwards.
        rect->offsetMin.y += shift;
        rect->offsetMax.y += shift;
    }
}

// Works from the recorded right-handed placement, so switching back and forth restores the scene's
// values exactly.
void LevelHud::takeHand(bool left) {
    // A stick under a finger keeps its side until it is let go.
    for (const Placement& p : m_rightHanded)
        if (const auto* stick = p.object ? p.object->component<kit::VirtualJoystick>() : nullptr; stick && stick->held()) return;
    // Set after the check for a held stick. When that check returns early, the stored hand still
    // differs from this one, and onUpdate calls again each frame until the stick is free.
    m_leftHanded = left;
    for (const Placement& p : m_rightHanded) {
        auto* r = p.object ? p.object->component<UiRect>() : nullptr;
        if (!r) continue;
        r->anchorMin = p.anchorMin;
        r->anchorMax = p.anchorMax;
        r->offsetMin = p.offsetMin;
        r->offsetMax = p.offsetMax;
        if (!left) continue;
        // Mirrored about the vertical middle of the parent: anchors and offsets swap sides.
        r->anchorMin.x = 1 - p.anchorMax.x;
        // A control anchored at x = 1 with offsets -120 and -20 ends up anchored at 0 with offsets
        // 20 and 120: the same size and the same distance from the opposite side. Minimum and
        // maximum trade places, or the width would turn negative.
        r->anchorMax.x = 1 - p.anchorMin.x;
        r->offsetMin.x = -p.offsetMax.x;
        r->offsetMax.x = -p.offsetMin.x;
    }
    for (EdgeElement& e : m_edgeElements)
        if (const auto* r = e.object ? e.object->component<UiRect>() : nullptr) {
            e.restMin = r->offsetMin;
            e.restMax = r->offsetMax;
        }
    // The ad may not have changed, but the offsets just written hold no clearance for it, so
    // keepClearOfTheAdBanner must not take its early exit.
    m_relayout = true;
    if (SceneObject* w = weapon.get()) {
        // Moved by the change alone, so that the take-up, the kick and the landing dip keep their offsets.
        const glm::vec3 at = w->localPosition() - m_weaponShift;
        // One component that is not finite drops the whole nudge, since it would otherwise spoil
        // the weapon's position for good.
        const glm::vec2 nudge = std::isfinite(leftHandShift.x) && std::isfinite(leftHandShift.y) ? leftHandShift : glm::vec2(0);
        // Inwards means towards x = 0 after mirroring, so the sign depends on the side the weapon
        // came from. From x = 0.2 with a nudge of 0.05, the shift is -0.4 + 0.05 = -0.35 and the
        // weapon lands at -0.15.
        const float inwards = at.x > 0 ? nudge.x : -nudge.x;
        const glm::vec3 shift = left ? glm::vec3(-2 * at.x + inwards, nudge.y, 0) : glm::vec3(0);
        w->setLocalPosition(at + shift);
        // Kept so that the next change of hand can subtract exactly what was added here.
        m_weaponShift = shift;
        // Mirroring left to right reverses yaw and roll but leaves pitch alone. The start is the
        // scene's rotation, not the current one, so repeated changes do not build up.
        glm::vec3 turn = glm::eulerAngles(m_weaponTurn);
        if (left) {
            turn.y = -turn.y;
            turn.z = -turn.z;
        }
        w->setLocalRotation(glm::quat(turn));
        if (auto* picture = w->component<ViewModel>(); picture && w->activeInHierarchy()) picture->onEnabled();
    }
}

// A shot is recognised by its serial differing from the last one seen, so each report is acted on
// once however many frames it stays the latest.
void LevelHud::showShot() {
    const FPSPlayerController* surface = m_surface.get();
    const double now = world().time().time;
    if (surface && surface->lastShot().serial != m_shotSeen) {
        const ShotReport& shot = surface->lastShot();
        m_shotSeen = shot.serial;
        using O = ShotReport::Outcome;
        if (shot.outcome == O::Target || shot.outcome == O::Hostage) {
            // Both markers are set together, so a target hit straight after a hostage hit swaps
            // the marker instead of showing two.
            show(hitMarker, shot.outcome == O::Target);
            show(hostageMarker, shot.outcome == O::Hostage);
            m_markerOff = now + markerTime;
        } else if (shot.outcome == O::Surface) {
            // Starts 0.03 off the surface along its normal, so that the burst does not begin
            // inside the geometry.
            if (ParticleBurst* puff = impactPuff.get()) puff->burst(shot.point + shot.normal * 0.03f);
        }
    }
    // A miss or a surface hit does not cut a marker short; it stays until its own time is up, and
    // a new hit restarts that time.
    if (now >= m_markerOff) {
        show(hitMarker, false);
        show(hostageMarker, false);
    }
}

// Chooses among the noted endings, then decides what may be shown. During the out-of-shots prompt
// the ending field stays None, as the level is still undecided.
void LevelHud::showEnding() {
    noteEndings();
    // Several endings may be under way at once; the banner names the one whose scene will load.
    const std::string scene = SceneFade::pendingScene(world());
    ending = m_firstReason;
    // The pending scene counts only if the matching ending was noted. If time ran out first and
    // the last target then broke, a fade to LevelComplete turns the banner from the loss to the
    // win.
    if (scene == "LevelComplete" && m_won)
        ending = Ending::AllTargetsDown;
    else if (scene == "LevelFailed" && m_firstLoss != Ending::None)
        ending = m_firstLoss;
    const bool prompt = ending == Ending::None && outOfShots();
    // The win's banner waits for the slow motion of the last break to end.
    const GameLogic* logic = m_logic.get();
    // While this runs, None goes to the banner to hide it, though ending already says that the
    // level is won.
    const auto* slow = logic ? logic->object().component<SlowMotion>() : nullptr;
    const bool slowed = ending == Ending::AllTargetsDown && slow && slow->running();
    showBanner(prompt ? Ending::OutOfShots : slowed ? Ending::None : ending, prompt);
    pulseFire(prompt);
}

// Keeps the first reason and the first loss for good; later calls cannot replace them. When
// several hold in one frame the order of the checks decides: hostage, shots, time, then the win.
void LevelHud::noteEndings() {
    const FPSPlayerController* surface = m_surface.get();
    const GameLogic* logic = m_logic.get();
    const auto note = [&](Ending e) {
        if (m_firstReason == Ending::None) m_firstReason = e;
        if (e != Ending::AllTargetsDown && m_firstLoss == Ending::None) m_firstLoss = e;
    };
    if (surface && surface->failure() == SurfaceFailure::HostageHit) note(Ending::HostageHit);
    if (surface && surface->failure() == SurfaceFailure::OutOfShots) note(Ending::OutOfShots);
    if (logic && !logic->tim && logic->Seconds < 0) note(Ending::TimeUp);
    // The count must be above 0, or a level without targets would be won at once, as 0 >= 0 holds.
    if (logic && logic->BottlesToDestroy > 0 && logic->BottleDestroyed >= logic->BottlesToDestroy) {
        m_won = true;
        note(Ending::AllTargetsDown);
    }
}

bool LevelHud::outOfShots() const {
    const FPSPlayerController* surface = m_surface.get();
    const GameLogic* logic = m_logic.get();
    // Any count other than exactly 0 means no prompt. Nor is there one when the targets are all
    // down, which includes a level with none.
    if (!surface || !logic || surface->Ammo != 0 || logic->BottleDestroyed >= logic->BottlesToDestroy) return false;
    // The last shot may have hit a target that breaks in its own update: that is a win, not a prompt.
    const ShotReport& shot = surface->lastShot();
    // The target may be gone by now; the reference then gives null and the shot no longer holds
    // back the prompt.
    const SceneObject* hit = shot.outcome == ShotReport::Outcome::Target ? shot.target.get() : nullptr;
    const auto* target = hit ? hit->component<destruction>() : nullptr;
    return !(target && target->Hit);
}

// The hint is set before the early return, so it is hidden along with the banner.
void LevelHud::showBanner(Ending shown, bool hint) {
    show(bannerHint, hint);
    if (shown == Ending::None) {
        show(banner, false);
        return;
    }
    // Indexed by the value of Ending, so the order must match the enum. The null entry for None is
    // never read, because that case has returned above.
    const std::string* keys[] = {nullptr, &allTargetsKey, &timeUpKey, &outOfShotsKey, &hostageKey};
    const Strings& texts = strings(world());
    if (Text* t = bannerText.get()) {
        t->text = texts.text(*keys[static_cast<int>(shown)]);
        t->color = shown == Ending::AllTargetsDown ? Color{1, 0.86f, 0.3f, 1} : warningColor;
    }
    if (Text* t = bannerHintText.get(); t && hint) t->text = texts.text(outOfShotsHintKey);
    show(banner, true);
}

void LevelHud::pulseFire(bool on) {
    Image* fire = fireButton ? fireButton->component<Image>() : nullptr;
    // The first call after the prompt ends still goes through, with no glow, and puts the resting
    // colour back. Later calls leave the image alone.
    if (!fire || (!on && !m_pulsing)) return;
    const double now = world().time().time;
    if (on && !m_pulsing) m_pulseSince = now;
    m_pulsing = on;
    float glow = 0;
    if (on && world().hasPrefs() && PlayerSettings::load(world().prefs()).reducedMotion) {
        glow = pulseBrightness;  // lit, without the beat
    } else if (on && pulsePeriod > 0) {
        // From rest up to full brightness and back, once a beat.
        const double beat = std::fmod(now - m_pulseSince, static_cast<double>(pulsePeriod)) / pulsePeriod;
        // With a period of 0.8 and a brightness of 0.6, the glow is 0 at the start, 0.3 after 0.2
        // s, 0.6 after 0.4 s and 0 again at 0.8 s.
        glow = pulseBrightness * static_cast<float>(0.5 - 0.5 * std::cos(2 * 3.14159265358979 * beat));
    }
    fire->color = {m_fireColor.r * (1 + glow), m_fireColor.g * (1 + glow), m_fireColor.b * (1 + glow), m_fireColor.a};
}

void LevelHud::warnTimer() {
    Text* t = timerText.get();
    const GameLogic* logic = m_logic.get();
    if (!t || !logic) return;
    const bool warn = logic->tim && logic->Timer < warningTime;
    if (!warn) {
        // A clock that has run out stays in the warning colour, while one that merely stopped with
        // time left goes back to the scene's colour.
        t->color = logic->Seconds < 0 ? warningColor : m_timerColor;
        t->fontSize = m_timerFont;
        return;
    }
    t->color = warningColor;
    if (world().hasPrefs() && PlayerSettings::load(world().prefs()).reducedMotion) {
        t->fontSize = m_timerFont;
        return;
    }
    // One beat a second, on the second.
    const float beat = logic->Timer - std::floor(logic->Timer);
    // The fraction drops from nearly 1 to 0 within each second, so the text jumps up by almost a
    // quarter and settles back. At 3.5 s left a size of 40 becomes 42.5, rounded to 43.
    t->fontSize = static_cast<int>(std::lround(static_cast<float>(m_timerFont) * (1 + 0.25f * beat * beat)));
}

void LevelHud::warnAmmo() {
    Text* t = ammoText.get();
    const FPSPlayerController* surface = m_surface.get();
    if (!t || !surface) return;
    const double now = world().time().time;
    // Flashes on the step from some shots to none. The last count starts at -1, so a level that
    // begins with 0 shots turns red without flashing.
    if (m_lastAmmo > 0 && surface->Ammo == 0) m_ammoFlashEnd = now + 1.5;
    m_lastAmmo = surface->Ammo;
    if (surface->Ammo != 0) {
        t->color = m_ammoColor;
    } else if (now < m_ammoFlashEnd && !(world().hasPrefs() && PlayerSettings::load(world().prefs()).reducedMotion)) {
        // The colour changes every eighth of a second: with 1.3 s left, 10.4 floors to 10, even,
        // so white; with 1.2 s left, 9.6 floors to 9, so the warning colour.
        const bool lit = static_cast<int>(std::floor((m_ammoFlashEnd - now) * 8)) % 2 == 0;
        t->color = lit ? Color{1, 1, 1, 1} : warningColor;
    } else {
        t->color = warningColor;
    }
}

void LevelHud::showUsefulButtons() {
    const auto* weapons = world().findComponent<kit::WeaponManager>();
    show(weaponButton, weapons && weapons->weapons().size() > 1);
    // Unscaled time keeps the check going at its normal pace in slow motion. Spacing the scene
    // search out means the button can lag by about half a second.
    const double now = world().time().unscaledTime;
    if (now < m_nextUseCheck) return;
    m_nextUseCheck = now + 0.5;
    show(useButton, world().findWithTag("Usable") != nullptr);
}

void LevelHud::onLateUpdate() {
    SceneObject* mark = crosshair.get();
    auto* rect = mark ? mark->component<UiRect>() : nullptr;
    FPSPlayerController* surface = m_surface.get();
    const Camera* camera = Camera::main(world());
    const Canvas* canvas = object().component<Canvas>();
    if (!rect || !camera || !canvas) return;
    const glm::ivec2 screen = world().screenSize();
    const float scale = canvas->scaleFactor(screen);
    if (!(scale > 0)) return;
    // The middle of the screen is the fallback when no weapon is active or the aimed point cannot
    // be projected.
    glm::vec2 at = glm::vec2(screen) * 0.5f;
    using O = ShotReport::Outcome;
    O ahead = O::Miss;
    if (surface && surface->weaponActive.get()) {
        // The shot test's own ray, once a frame: what it meets, and where (or far ahead).
        glm::vec3 point{0};
        ahead = surface->aim(point);
        const float aspect = static_cast<float>(std::max(screen.x, 1)) / static_cast<float>(std::max(screen.y, 1));
        const glm::vec4 clip = camera->projection(aspect) * camera->view() * glm::vec4(point, 1);
        // A point level with the camera or behind it has no usable projection: the division would
        // blow up or mirror it.
        if (clip.w > 1e-4f) {
            const glm::vec2 ndc = glm::vec2(clip) / clip.w;
            // Normalised coordinates run from -1 to 1 with y up, the screen from the top down: (0,
            // 0.5) on 1920 by 1080 becomes (960, 270).
            at = {(ndc.x * 0.5f + 0.5f) * static_cast<float>(screen.x), (0.5f - ndc.y * 0.5f) * static_cast<float>(screen.y)};
        }
    }
    crosshairState = ahead == O::Target ? CrosshairState::OnTarget : ahead == O::Hostage ? CrosshairState::Hostage : CrosshairState::None;
    // Has to come before the offsets are written below, because it may set the rectangle to its
    // resting size for a redraw. It also reads the state just chosen.
    styleCrosshair(*mark);
    const auto* art = mark->component<kit::ControlArt>();
    // The dot has nothing to close in, so it keeps its size over a target.
    const bool closeIn = crosshairState == CrosshairState::OnTarget && !(art && art->shape == kit::ControlArt::Shape::CrosshairDot);
    const glm::vec2 half = m_crosshairHalf * (closeIn ? onTargetScale : 1.0f);
    const glm::vec2 centre = at / scale;
    // Anchored to the parent's top left corner, so the offsets are plain positions in canvas
    // units.
    rect->anchorMin = rect->anchorMax = {0, 0};
    rect->offsetMin = centre - half;
    rect->offsetMax = centre + half;
    // The hit markers sit on the crosshair.
    for (const ObjectRef* marker : {&hitMarker, &hostageMarker})
        if (auto* r = marker->get() ? marker->get()->component<UiRect>() : nullptr) {
            // Each marker keeps its own size: the half size is read back from the offsets that the
            // previous frame wrote.
            const glm::vec2 h = (r->offsetMax - r->offsetMin) * 0.5f;
            r->anchorMin = r->anchorMax = {0, 0};
            r->offsetMin = centre - h;
            r->offsetMax = centre + h;
        }
}

void LevelHud::styleCrosshair(SceneObject& mark) {
    // Read every frame, so that a change in the pause panel's settings shows at once.
    const PlayerSettings settings = world().hasPrefs() ? PlayerSettings::load(world().prefs()) : PlayerSettings{};
    using S = kit::ControlArt::Shape;
    constexpr S shapes[] = {S::Crosshair, S::CrosshairDot, S::CrosshairCircle};  // by CrosshairStyle
    if (auto* art = mark.component<kit::ControlArt>()) {
        const S shape = shapes[static_cast<int>(settings.crosshairStyle)];
        // Each state has its own shape too, not only its colour.
        using A = kit::ControlArt::Accent;
        const A accent = crosshairState == CrosshairState::OnTarget ? A::Corners : crosshairState == CrosshairState::Hostage ? A::Bar : A::None;
        // Redraws on a change alone; the colour, by contrast, is set every frame.
        if (art->accent != accent) {
            art->accent = accent;
            art->redraw();
        }
        if (art->shape != shape) {
            // Drawn at the resting size, whatever the state.
            if (auto* rect = mark.component<UiRect>()) {
                // Temporary: onLateUpdate writes the final offsets right after this method
                // returns.
                rect->offsetMin = -m_crosshairHalf;
                rect->offsetMax = m_crosshairHalf;
            }
            art->shape = shape;
            art->redraw();
        }
    }
    if (auto* image = mark.component<Image>()) image->color = crosshairTint(settings.crosshairColor, crosshairState);
}

// A target or a hostage overrides the player's colour. The resting palette is indexed by the
// enum's value, so the two must keep the same order.
Color crosshairTint(CrosshairColor resting, LevelHud::CrosshairState state) {
    switch (state) {
        case LevelHud::CrosshairState::OnTarget: return kCrosshairPalette.onTarget;
        case LevelHud::CrosshairState::Hostage: return kCrosshairPalette.hostage;
        case LevelHud::CrosshairState::None: break;
    }
    return kCrosshairPalette.resting[static_cast<int>(resting)];
}

// The setting is read at the press, so switching vibration off takes effect with the next button.
void LevelHud::buzz() {
    if (world().hasPrefs() && PlayerSettings::load(world().prefs()).vibration) vibrate(vibrationMs);
}

}  // namespace game
