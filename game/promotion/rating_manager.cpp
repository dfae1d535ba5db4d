/*
 * Decides at scene start whether to raise the rating popup, using the active scene's build index
 * and a time kept in preferences. The first run stores the current time as the starting point, and
 * a later question moves it forward, so scene loads share their state through the store alone.
 */
#include "game/promotion/rating_manager.h"

#include "engine/device/device.h"
#include "engine/log/log.h"
#include "engine/prefs/prefs.h"

namespace game {

using namespace engine;

void RatingManager::bind(ClassBuilder<RatingManager>& b) {
    b.field("MenuSceneIndex", &RatingManager::MenuSceneIndex)
        .field("LevelCompleteSceneIndex", &RatingManager::LevelCompleteSceneIndex)
        .field("LevelFailedSceneIndex", &RatingManager::LevelFailedSceneIndex);
}

void RatingManager::onStarted() {
    Prefs& prefs = world().prefs();
    const Device& clock = device(world());
    if (prefs.getInt("NeverRate") != 0) return;
    // Seeds the time before it is read below, so a first run measures zero minutes and the menu
    // does not ask yet.
    if (prefs.getInt("GettingFirstInstance") == 0) {
        prefs.setString("oldDateTime", clock.formatLocal(clock.now()));
        prefs.setInt("GettingFirstInstance", 1);
        prefs.save();
    }
    const auto old = clock.parseLocal(prefs.getString("oldDateTime"));
    if (!old) {
        log::warning("rating prompt: the stored time \"" + prefs.getString("oldDateTime") + "\" cannot be read; not asking");
        return;
    }
    // For example, 7500 s since the last question is 125 minutes, whose part beyond whole hours is
    // 5, enough for the menu.
    const LocalDateTime now = clock.now();
    // Whole minutes beyond the whole hours, truncated toward zero: negative when the clock went back.
    const std::int64_t minutesPart = (now.toSeconds() - old->toSeconds()) / 60 % 60;
    const int scene = world().activeSceneIndex();
    // The scene >= 0 test keeps an index field left at -1 from matching a scene without an index.
    const bool ask = scene >= 0 && (scene == LevelCompleteSceneIndex || scene == LevelFailedSceneIndex ||
                                      (scene == MenuSceneIndex && minutesPart >= 5));
    if (!ask) return;
    if (SceneObject* popups = world().find("PopupCanvas")) popups->sendMessage("showRatingPopup");
    else log::warning("rating prompt: no PopupCanvas to ask with");
    // Reached on result screens too, so asking there also restarts the menu's count.
    prefs.setString("oldDateTime", clock.formatLocal(now));
}

}  // namespace game
