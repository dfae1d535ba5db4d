// The level scene's own menu, and how the menus reach services that are missing.

#include <gtest/gtest.h>

#include "engine/log/log.h"
#include "game/level/level.h"
#include "game/promotion/ads_inapp_manager.h"
#include "game/shell/main_menu.h"
#include "game/shell/pause_menu.h"
#include "tests/support.h"

using namespace engine;

namespace {

// A scene of the game without its ad manager, so that every request is logged.
struct WithoutAds : tests::WorldTest {
    // The level is stored before the load, so that the scene finds it there. The load is checked
    // with EXPECT because GoogleTest's ASSERT macros return from the function, which a constructor
    // does not allow.
    explicit WithoutAds(const char* scene) : WorldTest(GAME_SOURCE_DATA_DIR) {
        prefs().setInt("levelSelected", 1);
        EXPECT_TRUE(world().loadSceneNow(scene));
        world().destroyNow(&game::AdsInappManager::instance()->object());
        step();
        // Cleared last, so the counts leave out what loading and removing the manager wrote.
        log::clear();
    }
    int logged(const std::string& text) const {
        int n = 0;
        for (const std::string& line : log::lines()) n += line.find(text) != std::string::npos;
        return n;
    }
};

// The common start of the messages; tests add the scene and the request to match one exactly.
const char* const kInterstitial = "no live AdsInappManager in scene";

}  // namespace

TEST(LevelMenu, GoingToTheBackgroundPausesTheLevelWithoutAnAd) {
    WithoutAds t("MainGame");
    auto* menu = t.world().findPath("MainGameUI")->component<game::MainGameUIManager>();
    t.world().applicationPause(true);
    t.world().applicationPause(false);
    t.step();
    EXPECT_TRUE(menu->pauseCanvas->activeSelf());
    EXPECT_FLOAT_EQ(t.world().time().timeScale, 0);
    EXPECT_EQ(t.logged(kInterstitial), 0) << "no interstitial on focus loss";
    // Longer than the 3 s, so `tim` would be set by now if time were running.
    t.run(5);
    EXPECT_FALSE(t.world().findPath("GameManager")->component<game::GameLogic>()->tim) << "the opening 3 s stand still";
    menu->resumeClicked();
    EXPECT_FLOAT_EQ(t.world().time().timeScale, 1);
    // The button does ask for an ad, which shows that the zero above was not just a silent log.
    menu->pauseClicked();
    EXPECT_EQ(t.logged(kInterstitial + std::string(" \"MainGame\": showInterstitialAd skipped")), 1);
}

TEST(LevelMenu, AMissingServiceIsLoggedOncePerScene) {
    WithoutAds t("MainGame");
    auto* menu = t.world().findPath("MainGameUI")->component<game::MainGameUIManager>();
    menu->pauseClicked();
    menu->resumeClicked();
    menu->pauseClicked();
    EXPECT_EQ(t.logged(kInterstitial), 1);
    menu->replayClicked();
    t.run(5);
    ASSERT_EQ(t.world().activeScene(), "MainGame");
    // The reloaded scene brings its own ad manager, which must go as well. The menu is looked up
    // afresh, since the old pointer belongs to the scene that was replaced.
    t.world().destroyNow(&game::AdsInappManager::instance()->object());
    t.world().findPath("MainGameUI")->component<game::MainGameUIManager>()->pauseClicked();
    // The log was not cleared in between: one line from each scene.
    EXPECT_EQ(t.logged(kInterstitial), 2) << "the next scene reports it again";
}

TEST(MainMenu, EveryLevelChoiceAsksForAnInterstitialAndOnlyUnlockedOnesStore) {
    struct Case {
        int level;
        bool starts;
    };
    for (const Case& c : {Case{1, true}, Case{2, false}, Case{20, false}}) {
        SCOPED_TRACE(c.level);
        WithoutAds t("MainMenu");
        // The constructor stored this key; left in place, it would make has() true for locked
        // levels too.
        t.prefs().deleteKey("levelSelected");
        t.world().findPath("MenuManager")->component<game::MainMenuUIManager>()->LevelSelected(c.level);
        EXPECT_EQ(t.logged(kInterstitial + std::string(" \"MainMenu\": showInterstitialAd skipped")), 1);
        EXPECT_EQ(t.prefs().has("levelSelected"), c.starts);
        // A level that starts raises the fader, and a locked one opens the popup instead, so the
        // two checks are opposites.
        EXPECT_EQ(t.world().findPath("Fader") != nullptr, c.starts);
        EXPECT_EQ(t.world().findPath("PopupCanvas/Panel")->activeSelf(), !c.starts);
    }
}
