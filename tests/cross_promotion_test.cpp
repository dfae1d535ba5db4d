// The cross-promotion client against a local server: the icon, its pulse and
// store link, the self-promotion case, replies that leave the icon hidden,
// the offline path, the user-data report, and silence when it should be idle.

#include <algorithm>

#include <gtest/gtest.h>

#include "engine/log/log.h"
#include "game/promotion/cross_promotion.h"
#include "tests/promotion_support.h"

using namespace engine;
using game::CrossPromotion;

namespace {

// A world whose settings, device and link opener are in place before a scene is loaded, with a
// local server that offers another game's identifier and a 4 x 4 icon by default. Tests replace
// single replies after construction.
struct PromoWorld : tests::WorldTest {
    tests::LocalServer server;
    FakeDevice* phone = nullptr;
    RecordingUrlOpener* opener = nullptr;

    // Without a server both server settings are empty strings, which is the setup of the idle
    // test. The timeout is in seconds.
    explicit PromoWorld(bool withServer = true, double totalTimeout = 2) {
        const std::string promotion = withServer ? server.base() : "";
        const std::string data = withServer ? server.base() + "data/" : "";
        tests::installSettings(world(), R"({ "promotionServer": ")" + promotion + R"(", "pingTarget": ")" +
                                            server.hostPort() + R"(", "dataServer": ")" + data +
                                            R"(", "storeWebPage": "https://store.example/details?id=" })");
        phone = &tests::installDevice(world());
        opener = &tests::installOpener(world());
        opener->schemes.insert("market");
        web(world()).options().totalTimeout = totalTimeout;
        server.reply("/id-android.txt", 200, "com.other.game");
        server.reply("/256-android.png", 200, tests::pngOf(4, 4));
    }
    // Looked up on each call; the tests use it after the scene with the client has been loaded.
    CrossPromotion* promo() { return CrossPromotion::instance(); }
    // Found even while inactive, which lets the tests ask whether it is shown.
    SceneObject* container() { return world().findPath("Canvas/Container"); }
    SceneObject* icon() { return world().findPath("Canvas/Container/Icon"); }
    bool requested(const std::string& path) const {
        // The paths are copied once so that both iterators belong to the same list.
        const auto paths = server.paths();
        return std::count(paths.begin(), paths.end(), path) > 0;
    }
    /// Loads the scene and steps until the client has settled, or the icon is there.
    void startAndSettle() {
        // A failed assertion returns from this helper but not from the test that called it.
        ASSERT_TRUE(world().loadSceneNow("Promo"));
        // The result is ignored on purpose: callers check the outcome themselves, and the extra
        // half second lets late replies arrive.
        stepUntil(*this, [&] { return promo()->imageAvailable; }, 600);
        run(0.5);
    }
};

}  // namespace

// Follows one icon from download to click: nothing can be shown before it arrives, then the pulse
// runs, and the click opens the store page of the received identifier.
TEST(CrossPromotion, TheIconArrivesPulsesAndOpensThePromotedGame) {
    PromoWorld t;
    ASSERT_TRUE(t.world().loadSceneNow("Promo"));
    // Asking too early is allowed and has no effect.
    t.promo()->showCPIcon();
    EXPECT_FALSE(t.container()->activeSelf()) << "no icon yet";
    ASSERT_TRUE(tests::stepUntil(t, [&] { return t.promo()->imageAvailable; }));
    EXPECT_TRUE(t.promo()->connectedToNetwork);
    EXPECT_EQ(t.promo()->gameId, "com.other.game");
    EXPECT_TRUE(t.icon()->activeSelf());
    EXPECT_FALSE(t.container()->activeSelf()) << "the container stays as the menu left it";
    ASSERT_NE(t.icon()->component<Image>()->texture, nullptr);
    EXPECT_EQ(t.icon()->component<Image>()->texture->width, 4);
    EXPECT_EQ(t.world().findPath("Canvas/Panel/Icon")->component<Image>()->texture, t.icon()->component<Image>()->texture);

    // The scale has dropped below 0.85, so the direction has turned to growing. The next 61 frames
    // add 0.1525, or 0.0025 a frame, and bring it back to 1. The pulse runs although the container
    // is still hidden.
    t.step(61);
    EXPECT_FLOAT_EQ(t.container()->localScale().x, 0.8475f);
    EXPECT_FLOAT_EQ(t.container()->localScale().z, 0.8475f);
    EXPECT_TRUE(t.promo()->scaleDirection);
    t.step(61);
    EXPECT_FLOAT_EQ(t.container()->localScale().x, 1.0f);
    EXPECT_FALSE(t.promo()->scaleDirection);

    // The same call that did nothing before now shows the container, which the click below needs.
    t.promo()->showCPIcon();
    t.step();
    tests::clickElement(t, "Canvas/Container/Icon");
    EXPECT_EQ(t.opener->opened, std::vector<std::string>{"market://details?id=com.other.game"});
    t.promo()->hideCPIcon();
    EXPECT_FALSE(t.container()->activeSelf());
}

TEST(CrossPromotion, ThePanelShowsTheIconAndItsButtonsWork) {
    PromoWorld t;
    ASSERT_TRUE(t.world().loadSceneNow("Promo"));
    // The panel follows the same rule as the icon and stays closed until there is a picture for
    // it.
    t.promo()->showCPInterstatial();
    EXPECT_FALSE(t.world().findPath("Canvas/Panel")->activeSelf());
    t.server.reply("/256-android.png", 200, tests::pngOf(4, 4));
    ASSERT_TRUE(tests::stepUntil(t, [&] { return t.promo()->imageAvailable; }));
    t.promo()->showCPInterstatial();
    t.step();
    tests::clickElement(t, "Canvas/Panel/Cancel");
    EXPECT_FALSE(t.world().findPath("Canvas/Panel")->activeSelf());
    // Checked before the panel is opened again, so that a link opened by Cancel cannot be taken
    // for the one from Download.
    EXPECT_TRUE(t.opener->opened.empty());
    t.promo()->showCPInterstatial();
    t.step();
    tests::clickElement(t, "Canvas/Panel/Download");
    EXPECT_FALSE(t.world().findPath("Canvas/Panel")->activeSelf());
    EXPECT_EQ(t.opener->opened, std::vector<std::string>{"market://details?id=com.other.game"});
}

// The first identifier equals this game's own, which sends the client to a second pair of files.
TEST(CrossPromotion, WhenTheServerPromotesThisGameTheAlternativeFilesServe) {
    // In the second case the alternative names this game as well. The client has to accept it and
    // stop there instead of asking again.
    struct Case {
        const char* alternative;
        const char* gameId;
    } cases[] = {{"com.alt.game", "com.alt.game"}, {"com.example.game", "com.example.game"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alternative);
        PromoWorld t;
        t.server.reply("/id-android.txt", 200, "com.example.game");
        t.server.reply("/id-android2.txt", 200, c.alternative);
        t.server.reply("/256-android2.png", 200, tests::pngOf(8, 8));
        t.startAndSettle();
        // The alternative identifier and icon are asked for together; either may come first.
        ASSERT_TRUE(tests::stepUntil(t, [&] { return t.requested("/id-android2.txt") && t.promo()->gameId == c.gameId; }));
        // Gives a repeated request time to show up before the requests are counted.
        t.run(1);
        EXPECT_EQ(t.promo()->gameId, c.gameId);
        ASSERT_TRUE(t.promo()->imageAvailable);
        // The two icons differ in size, so a width of 8 proves which file was used.
        EXPECT_EQ(t.icon()->component<Image>()->texture->width, 8);
        const auto paths = t.server.paths();
        EXPECT_EQ(std::count(paths.begin(), paths.end(), "/id-android2.txt"), 1) << "asked at most once";
        EXPECT_FALSE(t.requested("/256-android.png"));
    }
}

TEST(CrossPromotion, RepliesThatLeaveTheIconHiddenOrAreTrimmed) {
    // How the server treats the icon request, from a normal picture to a reply that does not
    // finish in time.
    enum class Icon { Fine, Missing, Huge, Endless, Drip };
    // A slow identifier ignores the status and the body. The identifier and the icon are judged
    // separately, so a case can keep a valid gameId while its icon stays hidden.
    struct Case {
        const char* name;
        int idStatus;
        const char* idBody;
        bool slowId;
        Icon icon;
        bool shown;
        const char* gameId;
    } cases[] = {
        {"trailing line break", 200, "com.other.game\r\n", false, Icon::Fine, true, "com.other.game"},
        {"identifier error", 500, "oops", false, Icon::Fine, false, ""},
        {"not an identifier", 200, "<html>com.other.game</html>", false, Icon::Fine, false, ""},
        {"a link in disguise", 200, "com.x&id=evil", false, Icon::Fine, false, ""},
        {"slow server", 200, "", true, Icon::Fine, false, ""},
        {"icon error", 200, "com.other.game", false, Icon::Missing, false, "com.other.game"},
        {"icon of 20000 x 20000", 200, "com.other.game", false, Icon::Huge, false, "com.other.game"},
        {"icon of 50 MB", 200, "com.other.game", false, Icon::Endless, false, "com.other.game"},
        {"icon dripping forever", 200, "com.other.game", false, Icon::Drip, false, "com.other.game"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The wait below looks for messages in the log; one left over from the previous case would
        // end it at once.
        log::clear();
        // Half a second keeps the cases that run into the timeout short.
        PromoWorld t(true, 0.5);
        // Three seconds are well past the timeout, so this request fails before its answer comes.
        if (c.slowId) t.server.slow("/id-android.txt", 3);
        else t.server.reply("/id-android.txt", c.idStatus, c.idBody);
        const std::string icon = "/256-android.png";
        if (c.icon == Icon::Missing) t.server.reply(icon, 404, "no");
        if (c.icon == Icon::Huge) t.server.reply(icon, 200, tests::pngDeclaring(20000, 20000));
        // 50u << 20 is 52,428,800 bytes.
        if (c.icon == Icon::Endless) t.server.endless(icon, 50u << 20);
        if (c.icon == Icon::Drip) t.server.drip(icon);
        ASSERT_TRUE(t.world().loadSceneNow("Promo"));
        // Stops at success or at one of the failure messages, so a case ends when its outcome is
        // known. Rewording those messages in the client would make this wait run out.
        const bool settled = tests::stepUntil(t, [&] {
            return t.promo()->imageAvailable || log::contains("no icon from") || log::contains("Error .. ") ||
                   log::contains("not a package identifier");
        });
        ASSERT_TRUE(settled);
        t.step(2);
        EXPECT_EQ(t.promo()->imageAvailable, c.shown);
        EXPECT_EQ(t.icon()->activeSelf(), c.shown);
        EXPECT_EQ(t.promo()->gameId, c.gameId);
        t.promo()->showCPIcon();
        // Calls the handler directly, since a hidden icon cannot be clicked. The link depends on
        // the identifier alone: it opens for the failed icons too, but not when the identifier was
        // rejected.
        t.promo()->buttonClicked();
        EXPECT_EQ(t.opener->opened.size(), std::string(c.gameId).empty() ? 0u : 1u);
        for (const std::string& url : t.opener->opened) EXPECT_EQ(url, std::string("market://details?id=") + c.gameId);
    }
}

// Uses two scene loads to show that the ten seconds count from the latest one.
TEST(CrossPromotion, OfflineAfterTenSecondsSinceTheSceneLoaded) {
    log::clear();
    PromoWorld t;
    std::string error;
    // Has to come before the scene load, so that the client starts with a target that gives it no
    // connection.
    ASSERT_TRUE(settings(t.world()).set("pingTarget", "127.0.0.1:1", error));
    ASSERT_TRUE(t.world().loadSceneNow("Promo"));
    t.run(6);
    ASSERT_TRUE(t.world().loadScene("Other"));
    // Twelve seconds have passed in total but six since the second load, so the limit is not
    // reached yet.
    t.run(6);
    EXPECT_FALSE(log::contains("no connection within 10 s")) << "the scene load set the clock back";
    // Brings the time since the second load to 10.2 seconds, just past the limit. The client is
    // still reachable although the scene was replaced.
    t.run(4.2);
    EXPECT_TRUE(log::contains("no connection within 10 s"));
    EXPECT_FALSE(t.promo()->connectedToNetwork);
    EXPECT_EQ(t.server.requests(), 0);
}

// Testing mode and an empty server setting must have the same effect, even when the game asks for
// a report or the icon outright.
TEST(CrossPromotion, IdleClientsMakeNoTraffic) {
    struct Case {
        const char* name;
        bool testingMode;
        bool server;
    } cases[] = {{"testing mode", true, true}, {"no server setting", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log::clear();
        PromoWorld t(c.server);
        ASSERT_TRUE(t.world().loadSceneNow("Promo"));
        // Set straight after the load, before the test runs the clock.
        t.promo()->testingMode = c.testingMode;
        // Longer than the ten seconds of the offline limit, so that path gets its chance to cause
        // traffic too.
        t.run(12);
        t.promo()->getUserData();
        t.promo()->showCPIcon();
        t.run(1);
        EXPECT_EQ(t.server.requests(), 0);
        // The server sees only what reaches it; this count comes from the world's own web client.
        EXPECT_EQ(web(t.world()).started(), 0);
        EXPECT_FALSE(t.container()->activeSelf());
        EXPECT_TRUE(log::contains("cross-promotion idle"));
    }
}

// The values contain spaces, slashes, an ampersand and an equals sign, which would split or change
// the query if they were sent as they are.
TEST(CrossPromotion, TheUserDataReportEncodesEachValue) {
    log::clear();
    PromoWorld t;
    t.phone->modelName = "Pixel & Co=1";
    t.phone->os = "Android OS 13 / API-33";
    t.phone->product = "Bottle Shooter";
    t.phone->clock = {2026, 3, 9, 23, 59, 0};
    t.server.reply("/data/gData_android.php", 200, "stored");
    t.startAndSettle();
    // The icon has already caused requests, so the report is counted as a difference. Settling
    // first keeps late icon traffic out of it.
    const int before = t.server.requests();
    t.promo()->getUserData();
    ASSERT_TRUE(tests::stepUntil(t, [&] { return log::contains("WWW Ok!: stored"); }));
    EXPECT_EQ(t.server.requests(), before + 1);
    // Month and day are padded to two digits.
    EXPECT_EQ(t.server.lastParam("curdate"), "2026-03-09");
    EXPECT_EQ(t.server.lastParam("game_name"), "Bottle Shooter");
    EXPECT_EQ(t.server.lastParam("device_model"), "Pixel & Co=1");
    EXPECT_EQ(t.server.lastParam("os_version"), "Android OS 13 / API-33");
    EXPECT_EQ(t.server.lastParam("language"), "English");
    // The parameters above are compared in decoded form; the raw target shows how they were sent,
    // with a space as %20, and in which order.
    EXPECT_NE(t.server.lastTarget().find("game_name=Bottle%20Shooter&device_id=test-device&"), std::string::npos)
        << t.server.lastTarget();
    EXPECT_EQ(t.promo()->deviceModel, "Pixel & Co=1");
}

// Calls the two steps directly with the exact bounds, where neither may move the value or flip the
// direction. In the running pulse the scale does pass 0.85 and turns at 0.8475.
TEST(CrossPromotion, PulseStandsStillAtItsBounds) {
    PromoWorld t;
    ASSERT_TRUE(t.world().loadSceneNow("Promo"));
    CrossPromotion& p = *t.promo();
    p.scaleDirection = false;
    EXPECT_FLOAT_EQ(p.SizeUp(0.85f), 0.85f);
    EXPECT_FALSE(p.scaleDirection);
    EXPECT_FLOAT_EQ(p.SizeDown(1.0f), 1.0f);
    EXPECT_FALSE(p.scaleDirection);
}

// A single word without a dot is accepted. A trailing line break is not, so the client has to trim
// the server's reply before this check, as the case with a line break above relies on.
TEST(CrossPromotion, PackageIdentifiers) {
    for (const char* ok : {"com.other.game", "a", "com.some_game.v2"}) EXPECT_TRUE(game::isPackageIdentifier(ok)) << ok;
    for (const char* bad : {"", "com.other.game\n", "com other", "x&id=y", "http://x", "../etc"})
        EXPECT_FALSE(game::isPackageIdentifier(bad)) << bad;
}
