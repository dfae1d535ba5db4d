// The pop-up dialog's three forms.

#include <set>

#include <gtest/gtest.h>

#include "game/shell/popup.h"
#include "tests/support.h"

using namespace engine;
using game::PopUpManager;

namespace {

// Loads the MainMenu scene from the game data and steps once before asking for the instance. The
// constructor can only use EXPECT, since a fatal ASSERT returns from its function and a
// constructor does not allow that, so popUp may be null and the helpers must not be called then.
struct PopUpWorld : tests::WorldTest {
    PopUpWorld() : WorldTest(GAME_SOURCE_DATA_DIR) {
        EXPECT_TRUE(world().loadSceneNow("MainMenu"));
        step();
        popUp = PopUpManager::instance();
    }
    std::set<std::string> shown() const {
        std::set<std::string> names;
        // Covers the buttons of all three forms, so comparing the set also catches one left over
        // from another form.
        for (const Ref<Image>* b : {&popUp->okButton, &popUp->appQuitYesButton, &popUp->appQuitNoButton, &popUp->rateYesButton,
                                    &popUp->rateLaterButton, &popUp->rateNeverButton})
            if (b->get()->object().activeSelf()) names.insert(b->get()->object().name());
        return names;
    }
    std::string heading() const { return popUp->popUpHeadingText->text; }
    std::string message() const { return popUp->popUpMessageText->text; }
    bool open() const { return popUp->popUpCanvas->activeSelf(); }
    PopUpManager* popUp = nullptr;
};

}  // namespace

TEST(PopUp, EachFormShowsItsTextsAndOnlyItsButtons) {
    struct Case {
        void (PopUpManager::*open)();
        std::string heading, message;
        std::set<std::string> buttons;
    };
    // DisplayPopUp expects the texts seeded below to come back, since it opens the dialog without
    // writing its own.
    const Case cases[] = {
        {&PopUpManager::DisplayPopUp, "before", "left as it was", {"OK"}},
        {&PopUpManager::displayApplicationQuitPopup, "Alert", "Are you sure you want to quit this game?", {"QuitYes", "QuitNo"}},
        {&PopUpManager::showRatingPopup, "RATE THIS GAME",
         "How do you like this game? Help others by rating it on the AppStore", {"RateYes", "RateLater", "RateNever"}},
    };
    for (const Case& c : cases) {
        // A new world per case, so no buttons or texts carry over from the form before.
        PopUpWorld t;
        ASSERT_NE(t.popUp, nullptr);
        EXPECT_FALSE(t.open());
        t.popUp->popUpHeadingText->text = "before";
        t.popUp->popUpMessageText->text = "left as it was";
        (t.popUp->*c.open)();
        SCOPED_TRACE(c.heading);
        EXPECT_TRUE(t.open());
        EXPECT_EQ(t.heading(), c.heading);
        EXPECT_EQ(t.message(), c.message);
        EXPECT_EQ(t.shown(), c.buttons);
    }
}

TEST(PopUp, TheQuitQuestionReplacesTheRatingQuestionWhole) {
    PopUpWorld t;
    t.popUp->showRatingPopup();
    // The key goes through the input queue, so it takes effect only in the next step.
    t.world().queueEvent({InputEvent::Type::KeyDown, "escape", 0, {}});
    t.step();
    EXPECT_EQ(t.shown(), (std::set<std::string>{"QuitYes", "QuitNo"}));
    EXPECT_EQ(t.heading(), "Alert");
    EXPECT_EQ(t.message(), "Are you sure you want to quit this game?");
}

TEST(PopUp, NeverIsSavedAtOnceWhileYesOnlyCloses) {
    PopUpWorld t;
    t.popUp->showRatingPopup();
    t.popUp->RatingYesPressed();
    EXPECT_FALSE(t.open());
    // Yes must leave no key behind, or the later check for 1 would not prove that Never wrote it.
    EXPECT_FALSE(t.prefs().has("NeverRate"));
    t.popUp->showRatingPopup();
    t.popUp->RatingNeverPressed();
    EXPECT_FALSE(t.open());
    EXPECT_EQ(t.prefs().getInt("NeverRate"), 1);
    EXPECT_FALSE(t.prefs().dirty()) << "saved the moment never is pressed";
}

TEST(PopUp, QuitSavesTheStoreAndEndsTheRun) {
    PopUpWorld t;
    // Leaves a write pending, so the clean store at the end shows that quitGame saved it.
    t.prefs().setInt("level2Locked", 0);
    EXPECT_FALSE(t.world().quitRequested());
    t.popUp->quitGame();
    EXPECT_TRUE(t.world().quitRequested());
    EXPECT_FALSE(t.prefs().dirty());
}

TEST(PopUp, ALaterSceneKeepsTheFirstDialog) {
    PopUpWorld t;
    PopUpManager* first = t.popUp;
    ASSERT_TRUE(t.world().loadScene("LevelFailed"));
    // Stepping lets the requested scene come in before the dialogs are counted.
    t.step(2);
    EXPECT_EQ(PopUpManager::instance(), first);
    EXPECT_EQ(t.world().findAllPath("PopupCanvas").size(), 1u);
}
