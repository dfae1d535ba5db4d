// The buttons that open outside pages, played as a black box: a build
// without the page dims them and a tap says so, a build with it opens it, and
// PRIVACY without a policy page reads the game's own statement in a panel.

#include <cstdio>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support.h"

namespace {

// Runs the game with a scene, settings and a script of taps, waits and expectations, then judges
// it by the exit code, the printed output and, in some tests, the log file. The page button tests
// loop over tables of scene, button and settings, and splice the button's path into one shared
// script. The privacy tests cover the panel, the outside page that replaces it, and the wording of
// the shipped statement. This constant is the text logged in place of opening a browser, so
// finding it means a page was asked for.
const char* const kOpened = "open URL (no browser in this run)";

// A file that cannot be opened gives an empty string, not an error, so a check that some text is
// absent also passes then. Pair it with a check for text that must be there.
std::string fileText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The values printed by "print field ..." lines for label, in order.
std::vector<float> printedNumbers(const std::string& output, const std::string& label) {
    std::vector<float> values;
    // A line counts only if it starts with the label followed by " = ", and those three characters
    // are the + 3 in the substr. For label "a b", the line "a b = 12.5" is cut at index 6 and
    // gives 12.5. A value that is not a number makes stof throw.
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(label + " = ", 0) == 0) values.push_back(std::stof(line.substr(label.size() + 3)));
    return values;
}

struct PageButtonCase {
    const char* scene;
    const char* button;
    // Pasted straight in front of the next option, so a text that is not empty must end with a
    // space.
    const char* settings;  // --setting options for the button's page
};

// A result screen opens with the rating question; the player answers "later" first.
std::string answerRating(const std::string& scene) {
    // The answer is script text that goes in before the button checks. Its last line confirms that
    // the popup has closed before the button is tapped. Any scene other than MainMenu gets these
    // lines, so a new scene without the rating question needs its own case here.
    return scene == "MainMenu" ? "" : "click PopupCanvas/Panel/Card/RateLater\nframes 2\nexpect inactive PopupCanvas/Panel\n";
}

}  // namespace

TEST(PageButtons, WithoutTheirPageTheyAreDimmedAndATapSaysSoAndOpensNothing) {
    // The first three buttons have no page by default. RateUs does have one, as the next test
    // shows, so its setting is emptied here to take the page away.
    const PageButtonCase cases[] = {
        {"MainMenu", "Canvas/MainMenu/MoreGames", ""},
        {"LevelComplete", "Canvas/MoreApps", ""},
        {"LevelFailed", "Canvas/MoreApps", ""},
        {"MainMenu", "Canvas/MainMenu/RateUs", "--setting storeWebPage= "},
    };
    for (const PageButtonCase& c : cases) {
        SCOPED_TRACE(std::string(c.scene) + " " + c.button);
        const std::string button = c.button;
        const std::string log = tests::tempDir() + "/game.log";
        // The S in the raw string delimiter is needed: the colours in the script contain a bracket
        // followed by a quote, which would end a plain raw string. The waits bracket the life of
        // the note: still shown after 1.9 s, gone 0.6 s later. The second tap checks that the note
        // can come back after it has gone.
        const auto r = tests::runGame(std::string("--scene ") + c.scene + " " + c.settings + "--log " + log + " --data-dir " +
                                          tests::tempDir(), R"S(
wait 0.5
)S" + answerRating(c.scene) + R"S(
expect field )S" + button + R"S( PageButton available == false
expect field )S" + button + R"S( Image color == "(1, 1, 1, 0.4)"
expect field )S" + button + R"S(/Label Text color == "(1, 1, 1, 0.4)"
expect inactive Notice/Panel
click )S" + button + R"S(
frames 2
expect active Notice/Panel
expect field Notice/Panel/Message Text text == "Not available in this version"
wait 1.9
expect active Notice/Panel
wait 0.6
expect inactive Notice/Panel
click )S" + button + R"S(
frames 2
expect active Notice/Panel
)S");
        EXPECT_EQ(r.exitCode, 0) << r.output;
        const std::string logged = fileText(log);
        // Finding the note also proves that the log was written and read, which gives the next
        // check, for a missing text, its meaning.
        EXPECT_NE(logged.find("note: Not available in this version"), std::string::npos) << logged;
        EXPECT_EQ(logged.find(kOpened), std::string::npos) << logged;
    }
}

TEST(PageButtons, WithTheirPageTheyLookAsEverAndOpenIt) {
    const PageButtonCase cases[] = {
        {"MainMenu", "Canvas/MainMenu/MoreGames", "--setting publisherPage=http://127.0.0.1:9/x "},
        {"LevelComplete", "Canvas/MoreApps", "--setting publisherPage=http://127.0.0.1:9/x "},
        {"LevelFailed", "Canvas/MoreApps", "--setting publisherPage=http://127.0.0.1:9/x "},
        {"MainMenu", "Canvas/MainMenu/RateUs", ""},
    };
    for (const PageButtonCase& c : cases) {
        SCOPED_TRACE(std::string(c.scene) + " " + c.button);
        const std::string button = c.button;
        // Empty settings mean the built-in store page, which only the RateUs row uses; the other
        // rows expect the address they set themselves. A row with a different address needs a
        // change here too.
        const std::string url = std::string(c.settings).empty() ? "https://play.google.com/store/apps/details?id=com.bottleshooter.game"
                                                                 : "http://127.0.0.1:9/x";
        const auto r = tests::runGame(std::string("--scene ") + c.scene + " " + c.settings + "--data-dir " + tests::tempDir(), R"S(
wait 0.5
)S" + answerRating(c.scene) + R"S(
expect field )S" + button + R"S( PageButton available == true
expect field )S" + button + R"S( Image color == "(1, 1, 1, 1)"
expect field )S" + button + R"S(/Label Text color == "(1, 1, 1, 1)"
click )S" + button + R"S(
frames 2
expect log ")S" + std::string(kOpened) + ": " + url + R"S("
expect inactive Notice/Panel
expect scene )S" + c.scene + R"S(
)S");
        EXPECT_EQ(r.exitCode, 0) << r.output;
    }
}

// The note must still be showing when Play is tapped, or the test would prove nothing; the last
// expectation confirms that it outlived the tap.
TEST(PageButtons, TheNoteBlocksNoOtherButton) {
    const auto r = tests::runGame("--scene MainMenu --data-dir " + tests::tempDir(), R"S(
wait 0.5
click Canvas/MainMenu/MoreGames
frames 2
expect active Notice/Panel
click Canvas/MainMenu/Play
frames 2
expect active Canvas/SelectLevel
expect active Notice/Panel
)S");
    EXPECT_EQ(r.exitCode, 0) << r.output;
}

TEST(PrivacyStatement, WithoutAPolicyPageThePanelScrollsByDragWithinItsEndsCoversTheMenuAndClosesByButtonOrBackKey) {
    // Must match the path in the script's two "print field" lines, since it is the label their
    // values are looked up by.
    const char* const position = "field PrivacyPanel/Panel/Card/Scroll ScrollArea position";
    const std::string log = tests::tempDir() + "/game.log";
    // Moving the finger from 450 up to 250 scrolls by 200. Each later move counts from the
    // position already held within the ends: after the pull down to 3000 leaves it at 0, going up
    // to 2900 gives 100 at once, with no overshoot to undo first. Closing at 100 and reopening at
    // 0 shows that the position is reset. Page down held for 0.5 s scrolls about 300. The first
    // escape closes only the panel; it takes a second one to bring up the popup.
    const auto r = tests::runGame("--scene MainMenu --log " + log + " --data-dir " + tests::tempDir(), R"S(
wait 0.5
expect field Canvas/MainMenu/Privacy Image color == "(1, 1, 1, 1)"
expect inactive PrivacyPanel/Panel
click Canvas/MainMenu/Privacy
frames 2
expect active PrivacyPanel/Panel
expect inactive Notice/Panel
expect field PrivacyPanel/Panel/Card/Scroll/Statement Text text != ""
expect field PrivacyPanel/Panel/Card/Scroll ScrollArea position == 0
print rect PrivacyPanel/Panel/Card/Scroll/Statement
touch down 1 640 450
touch move 1 640 330
touch move 1 640 250
frames 2
expect field PrivacyPanel/Panel/Card/Scroll ScrollArea position == 200
print rect PrivacyPanel/Panel/Card/Scroll/Statement
touch move 1 640 -3000
frames 2
print field PrivacyPanel/Panel/Card/Scroll ScrollArea position
touch move 1 640 -3500
frames 2
print field PrivacyPanel/Panel/Card/Scroll ScrollArea position
touch move 1 640 3000
frames 2
expect field PrivacyPanel/Panel/Card/Scroll ScrollArea position == 0
touch move 1 640 2900
frames 2
expect field PrivacyPanel/Panel/Card/Scroll ScrollArea position == 100
touch up 1 640 2900
frames 2
click Canvas/MainMenu/Play
frames 2
expect inactive Canvas/SelectLevel
expect active PrivacyPanel/Panel
click PrivacyPanel/Panel/Card/Close
frames 2
expect inactive PrivacyPanel/Panel
expect active Canvas/MainMenu
click Canvas/MainMenu/Privacy
frames 2
expect active PrivacyPanel/Panel
expect field PrivacyPanel/Panel/Card/Scroll ScrollArea position == 0
key down pagedown
wait 0.5
key up pagedown
frames 1
expect field PrivacyPanel/Panel/Card/Scroll ScrollArea position >= 290
expect field PrivacyPanel/Panel/Card/Scroll ScrollArea position <= 310
key tap escape
frames 3
expect inactive PrivacyPanel/Panel
expect inactive PopupCanvas/Panel
key tap escape
frames 3
expect active PopupCanvas/Panel
)S");
    // Stops here on a failed script, because the checks below need all of its printed lines.
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(fileText(log).find(kOpened), std::string::npos);
    // The statement moved up with the finger, by the 200 units (pixels on this screen) it was dragged.
    std::istringstream in(r.output);
    std::vector<float> tops;
    for (std::string line; std::getline(in, line);)
        if (line.rfind("rect PrivacyPanel/Panel/Card/Scroll/Statement = (", 0) == 0) {
            float x = 0, y = 0;
            // Reads the first two numbers after the bracket, x and then y; only y matters for a
            // vertical scroll.
            std::sscanf(line.c_str() + line.find('(') + 1, "%f, %f", &x, &y);
            tops.push_back(y);
        }
    // Guards the indexing below: one line was printed before the drag and one after it.
    ASSERT_EQ(tops.size(), 2u);
    EXPECT_NEAR(tops[0] - tops[1], 200, 0.01);
    // Dragged far past the end, it stops where the last line shows, and further drags keep it there.
    const auto ends = printedNumbers(r.output, position);
    ASSERT_EQ(ends.size(), 2u);
    // An end beyond 200 also shows that the first drag was not cut short by it. Without a limit
    // the two values would differ by 500, the distance between the last two upward moves.
    EXPECT_GT(ends[0], 200);
    EXPECT_FLOAT_EQ(ends[0], ends[1]);
}

TEST(PrivacyStatement, WithAPolicyPagePrivacyOpensIt) {
    // The same tap that opens the panel when no policy page is set must here open the page, and
    // show neither the panel nor the note.
    const auto r = tests::runGame("--scene MainMenu --setting privacyPolicy=http://127.0.0.1:9/p --data-dir " + tests::tempDir(), R"S(
wait 0.5
expect field Canvas/MainMenu/Privacy PageButton available == true
click Canvas/MainMenu/Privacy
frames 2
expect log "open URL (no browser in this run): http://127.0.0.1:9/p"
expect inactive PrivacyPanel/Panel
expect inactive Notice/Panel
)S");
    EXPECT_EQ(r.exitCode, 0) << r.output;
}

TEST(PrivacyStatement, TheStatementIsTheGamesOwnData) {
    // The text ships in the English string table, and says what the preferences store and the report hold.
    const std::string text = nlohmann::json::parse(fileText(std::string(GAME_SOURCE_DATA_DIR) + "/text/strings/en.json"))
                                 .value("privacy.statement", std::string());
    // A missing key reads as an empty string, so stop here instead of reporting each phrase below
    // as missing.
    ASSERT_FALSE(text.empty());
    // The phrases are matched exactly, including case, so rewording the statement can mean
    // changing this list. Each missing phrase is reported by itself.
    for (const char* said : {"level", "ammunition budget", "time limit", "settings", "result screen", "promotion server",
                             "data server", "device model", "language", "ads are off", "no accounts"})
        EXPECT_NE(text.find(said), std::string::npos) << said;
}
