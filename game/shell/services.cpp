/*
 * Looks up services for the menus, either by component type or by the name of the object that
 * carries them. A failed lookup returns nullptr after passing through one shared reporting step,
 * so callers just test the pointer and skip the call. The record of what was reported is a system
 * of the world itself, so separate worlds do not silence each other's warnings.
 */
#include "game/shell/services.h"

#include <map>

#include "engine/log/log.h"
#include "game/audio/audio.h"
#include "game/promotion/ads_inapp_manager.h"
#include "game/promotion/cross_promotion.h"
#include "game/shell/popup.h"

namespace game {

using namespace engine;

namespace {

// A scene load is told apart by the game time at which it happened.
double sceneStart(const World& world) { return world.time().time - world.time().timeSinceLevelLoad; }

// What this world has reported missing, per call, and in which scene load.
class MissingServices : public System {
public:
    // Keyed by service and call, such as "live AdsInappManager.showMoreApps"; the value is the
    // start time of the scene load last warned about.
    std::map<std::string, double> reported;
};

// The record is created at the first miss. try_emplace leaves an existing entry alone, so an equal
// start time means this scene load has had its warning; a different one is stored and warned about
// again.
void reportMissing(World& world, const std::string& what, const char* call) {
    auto* missing = world.system<MissingServices>();
    if (!missing) {
        world.addSystem(std::make_unique<MissingServices>());
        missing = world.system<MissingServices>();
    }
    const double now = sceneStart(world);
    auto [it, fresh] = missing->reported.try_emplace(what + "." + call, now);
    if (!fresh && it->second == now) return;
    it->second = now;
    log::warning("no " + what + " in scene \"" + world.activeScene() + "\": " + call + " skipped");
}

// A missing object and an object without the component count as the same miss. what is the wording
// for the log, objectName the name searched for.
template <class T>
T* onObject(World& world, const char* objectName, const char* what, const char* call) {
    SceneObject* o = world.find(objectName);
    T* found = o ? o->component<T>() : nullptr;
    if (!found) reportMissing(world, what, call);
    return found;
}

}  // namespace

AdsInappManager* adManager(World& world, const char* call) {
    auto* ads = world.findComponent<AdsInappManager>();
    if (!ads) reportMissing(world, "live AdsInappManager", call);
    return ads;
}

CrossPromotion* crossPromotionByType(World& world, const char* call) {
    auto* promotion = world.findComponent<CrossPromotion>();
    if (!promotion) reportMissing(world, "live CrossPromotion", call);
    return promotion;
}

CrossPromotion* crossPromotionByName(World& world, const char* call) {
    return onObject<CrossPromotion>(world, "CrossPromotion", "CrossPromotion on \"CrossPromotion\"", call);
}

MusicManager* musicManager(World& world, const char* call) {
    return onObject<MusicManager>(world, "MusicManager", "MusicManager on \"MusicManager\"", call);
}

PopUpManager* popUps(World& world, const char* call) {
    return onObject<PopUpManager>(world, "PopupCanvas", "PopUpManager on \"PopupCanvas\"", call);
}

void clickSound(World& world) {
    if (auto* sound = onObject<SoundManager>(world, "SoundManager", "SoundManager on \"SoundManager\"", "playSound"))
        sound->playSound();
}

}  // namespace game
