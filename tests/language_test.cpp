// The game in the player's language: chosen in the settings panel, shown at
// once and after a restart, or the device's own; English exactly as before.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support.h"

namespace {

// An expected text: the script made from it compares the whole string at that path, so letter case
// and umlauts count.
struct Shown {
    const char* path;  // a Text's object
    const char* text;
};

// Makes one console line for each entry, in order; {"Canvas/Menu/Label", "MENU"} becomes expect
// field Canvas/Menu/Label Text text == "MENU". Each line ends in a newline, so the result can
// stand between other commands, and an empty list adds nothing. The text goes between the quotes
// unescaped.
std::string expectTexts(const std::vector<Shown>& shown) {
    std::string lines;
    for (const Shown& s : shown) lines += std::string("expect field ") + s.path + " Text text == \"" + s.text + "\"\n";
    return lines;
}

struct Language {
    const char* code;
    // Follows the order in which the button steps through the languages, so a change of that order
    // changes these counts.
    int presses;  // of the language button, from the device's language
    const char* name;  // the button's label
    // menu is checked in both runs, locked only in the first and completed only in the second.
    std::vector<Shown> menu, locked, completed;
};

}  // namespace

// Two runs share one data directory. The second is never told the language, so its texts can only
// come from what the first one stored.
TEST(Language, TheChosenLanguageShowsAtOnceAndAfterARestart) {
    const std::vector<Language> languages{
        {"de", 4, "DEUTSCH", {{"Canvas/MainMenu/Play/Label", "SPIELEN"}},
         {{"PopupCanvas/Panel/Card/Heading", "Tut uns leid"},
          {"PopupCanvas/Panel/Card/Message", "Dieses Level ist gesperrt. Schließe erst die vorherigen Level ab, um es freizuschalten"}},
         {{"Canvas/Title", "MISSION ERFÜLLT"}, {"Canvas/Level", "LEVEL 1"}, {"Canvas/Next/Label", "WEITER"},
          {"Canvas/Replay/Label", "NOCHMAL"}, {"Canvas/Menu/Label", "MENÜ"}, {"Canvas/MoreApps/Label", "MEHR APPS"}}},
        {"en", 1, "ENGLISH", {{"Canvas/MainMenu/Play/Label", "PLAY"}},
         {{"PopupCanvas/Panel/Card/Heading", "Sorry"},
          {"PopupCanvas/Panel/Card/Message", "This level is locked. Please complete previous levels to unlock this level"}},
         {{"Canvas/Title", "MISSION COMPLETE"}, {"Canvas/Level", "LEVEL 1"}, {"Canvas/Next/Label", "NEXT MISSION"},
          {"Canvas/Replay/Label", "REPLAY"}, {"Canvas/Menu/Label", "MENU"}, {"Canvas/MoreApps/Label", "MORE APPS"}}},
    };
    for (const Language& l : languages) {
        SCOPED_TRACE(l.code);
        // A new directory for each language: a choice kept from the pass before would move the
        // starting point that presses counts from.
        const std::string dir = tests::tempDir();
        std::string choose = "set prefs NeverRate int 1\nwait 0.5\nclick Canvas/MainMenu/Settings\nframes 2\n";
        // Two frames after each press let the game handle it before the next one.
        for (int i = 0; i < l.presses; ++i) choose += "click Settings/Panel/Card/LanguageRow/Toggle\nframes 2\n";
        // The stored code and the button's label are checked while the panel is open; the panel is
        // then closed before the menu behind it is used. Level 2 is still locked in a new store,
        // so clicking it brings up the popup.
        const auto chosen = tests::runGame("--scene MainMenu --data-dir " + dir, choose +
            "expect prefs settingsLanguage == " + l.code + "\n"
            "expect field Settings/Panel/Card/LanguageRow/Toggle/Label Text text == \"" + l.name + "\"\n"
            "click Settings/Panel/Card/Close\nframes 2\n" + expectTexts(l.menu) +
            "click Canvas/MainMenu/Play\nframes 2\nclick Canvas/SelectLevel/Grid/Level2\nframes 2\nexpect active PopupCanvas/Panel\n" +
            expectTexts(l.locked));
        EXPECT_EQ(chosen.exitCode, 0) << chosen.output;
        // The next start reads the choice back; a won level's screen speaks it.
        const auto restarted = tests::runGame("--scene MainMenu --data-dir " + dir, "wait 0.5\n" + expectTexts(l.menu) +
            "click Canvas/MainMenu/Play\nframes 2\nclick Canvas/SelectLevel/Grid/Level1\nuntil scene MainGame 10\nwait 3\n" +
            tests::kAimAtLevelOnesBottle + "click Canvas/Shoot\nuntil scene LevelComplete 10\nwait 1\n" + expectTexts(l.completed));
        EXPECT_EQ(restarted.exitCode, 0) << restarted.output;
    }
}

// Nothing is chosen here and each device gets an empty data directory, which leaves the
// environment to decide.
TEST(Language, TheDevicesLanguageWhenThePlayerChoseNone) {
    struct Device {
        // A NAME=value pair, handed to env as it stands.
        const char* environment;
        const char* play;
    };
    // LANG alone names the language; one the game does not speak reads as English.
    for (const Device& d : {Device{"LANG=fr_FR.UTF-8", "JOUER"}, Device{"LANG=ru_RU.UTF-8", "ИГРАТЬ"}, Device{"LANG=ja_JP.UTF-8", "PLAY"},
                            Device{"LANG=C.UTF-8", "PLAY"}}) {
        SCOPED_TRACE(d.environment);
        const std::string dir = tests::tempDir();
        const std::string script = dir + "/device.txt";
        // The doubled backslashes leave \n for printf to turn into line ends, and %s takes the
        // label from the single-quoted argument, which therefore must hold no single quote itself.
        tests::runCommand("printf 'wait 0.5\\nexpect field Canvas/MainMenu/Play/Label Text text == \"%s\"\\n' '" + std::string(d.play) +
                          "' > " + script);
        // LANGUAGE, LC_ALL and LC_MESSAGES take precedence over LANG, so they are unset; otherwise
        // the settings of the machine running the test could decide the result.
        const auto r = tests::runCommand("env -u LANGUAGE -u LC_ALL -u LC_MESSAGES " + std::string(d.environment) + " " GAME_EXECUTABLE
                                         " --headless --scene MainMenu --data-dir " + dir + " --log " + dir + "/game.log --script " +
                                         script + " 2>&1");
        EXPECT_EQ(r.exitCode, 0) << r.output;
    }
}
