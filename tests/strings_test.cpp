// The string tables: every language holds every English text with the same
// placeholders and the plural forms its rules need, keeps to the glossary, and
// each text fits its element with the text half as large again.
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/locale/plural.h"
#include "engine/locale/strings.h"
#include "engine/ui/scroll.h"
#include "engine/ui/text_layout.h"
#include "engine/ui/ui.h"
#include "game/base/player_settings.h"
#include "game/shell/popup.h"
#include "game/shell/settings_panel.h"
#include "tests/support.h"

using namespace engine;

namespace {

// Ends in a slash because table() appends the file name straight to it.
const std::string kTables = std::string(GAME_SOURCE_DATA_DIR) + "/text/strings/";

// Reads one shipped table. A failed load is reported with its error and gives an empty table, so
// the caller carries on; ASSERT cannot be used here because it needs a function that returns void.
StringTable table(const std::string& language) {
    std::string error;
    auto t = StringTable::load(kTables + language + ".json", error);
    EXPECT_TRUE(t) << error;
    return t ? *t : StringTable{};
}

// Does the same for a table written in the test itself, so that a case can hold a fault the
// shipped tables must not have.
StringTable parsed(const std::string& json) {
    std::string error;
    auto t = StringTable::parse(json, "fixture", error);
    EXPECT_TRUE(t) << error;
    return t ? *t : StringTable{};
}

}  // namespace

// Compares pluralForm with a hand-written row for each language. The numbers are picked where the
// rules part: French and Portuguese put 0 with 1, and Russian goes by the last digits, so 21
// counts like 1 and 22 like 2.
TEST(PluralRules, EachLanguageGivesTheRightFormFrom0To22) {
    using F = PluralForm;
    struct Row {
        const char* language;
        // Matched by position with numbers[] below; a number added or moved there needs the same
        // change in every row.
        F forms[6];  // for 0, 1, 2, 5, 21, 22
    };
    const F o = F::Other;
    const std::vector<Row> rows{
        {"en", {o, F::One, o, o, o, o}}, {"de", {o, F::One, o, o, o, o}}, {"it", {o, F::One, o, o, o, o}},
        {"es", {o, F::One, o, o, o, o}}, {"tr", {o, F::One, o, o, o, o}}, {"pt", {F::One, F::One, o, o, o, o}},
        {"fr", {F::One, F::One, o, o, o, o}}, {"ru", {F::Many, F::One, F::Few, F::Many, F::One, F::Few}},
    };
    const long long numbers[] = {0, 1, 2, 5, 21, 22};
    for (const Row& r : rows)
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(pluralForm(r.language, numbers[i]), r.forms[i]) << r.language << " " << numbers[i];
    // Russian's teens count as many, whatever their last digit.
    for (long long n : {11, 12, 14, 111, 112}) EXPECT_EQ(pluralForm("ru", n), F::Many) << n;
    // The last two digits decide: 101 ends in 01 and takes One, while 111 above ends in 11 and
    // takes Many.
    for (long long n : {101, 1001}) EXPECT_EQ(pluralForm("ru", n), F::One) << n;
}

// Runs the checker over the shipped tables, with English as the reference. Each problem becomes a
// failure of its own, so one run lists every id that needs work in every language.
TEST(StringTables, EveryLanguageHoldsEveryEnglishTextWithItsPlaceholdersAndForms) {
    const StringTable english = table("en");
    // Stops here if English failed to load or is nearly empty, since comparing the others with it
    // would then prove little.
    ASSERT_GT(english.entries().size(), 50u);
    EXPECT_TRUE(translationProblems(english, english, "en").empty());
    const std::vector<std::string> languages = game::gameLanguages();
    // The comparison covers the order as well as the set, so adding or moving a language means
    // changing this list too.
    EXPECT_EQ(languages, (std::vector<std::string>{"en", "es", "fr", "de", "pt", "it", "ru", "tr"}));
    for (const std::string& language : languages) {
        const StringTable t = table(language);
        // The count must match in both directions: a missing entry makes it smaller and a surplus
        // one larger.
        EXPECT_EQ(t.entries().size(), english.entries().size()) << language;
        for (const TranslationProblem& p : translationProblems(english, t, language)) ADD_FAILURE() << language << ": " << p.id << ": " << p.what;
    }
}

// Feeds the checker small tables, each with a single entry at fault, and expects that entry to be
// named. The first case is a correct table and must give no problem, which shows that the others
// fail for their fault and not for the fixture.
TEST(StringTables, TheCheckFindsEachKindOfFault) {
    const StringTable english = parsed(R"({"a": "PLAY", "b": "LEVEL {n}", "c": {"one": "Break the target", "other": "Break all {n} targets"}})");
    struct Case {
        const char* language;
        const char* json;
        const char* id;  // the one entry at fault; nullptr: none
    };
    // In order: correct, a missing entry, a renamed placeholder, plain text where forms are
    // needed, a count dropped from "other", and Russian without "few" and "many". Then come two
    // "one" forms without the count, and last an id English does not have. German may leave the
    // count out of "one" because that form stands for 1 alone.
    const std::vector<Case> cases{
        {"de", R"({"a": "SPIELEN", "b": "LEVEL {n}", "c": {"one": "Triff das Ziel", "other": "Triff alle {n} Ziele"}})", nullptr},
        {"de", R"({"b": "LEVEL {n}", "c": {"one": "Triff das Ziel", "other": "Triff alle {n} Ziele"}})", "a"},
        {"de", R"({"a": "SPIELEN", "b": "LEVEL {level}", "c": {"one": "Triff das Ziel", "other": "Triff alle {n} Ziele"}})", "b"},
        {"de", R"({"a": "SPIELEN", "b": "LEVEL {n}", "c": "Triff alle {n} Ziele"})", "c"},
        {"de", R"({"a": "SPIELEN", "b": "LEVEL {n}", "c": {"one": "Triff das Ziel", "other": "Triff alle Ziele"}})", "c"},
        {"ru", R"({"a": "ИГРАТЬ", "b": "УРОВЕНЬ {n}", "c": {"one": "Порази {n} цель", "other": "Порази все {n} целей"}})", "c"},
        // One stands for 21 too in Russian, and for 0 in French: the count must show.
        {"ru", R"({"a": "ИГРАТЬ", "b": "УРОВЕНЬ {n}", "c": {"one": "Порази цель", "few": "Порази {n} цели", "many": "Порази {n} целей"}})", "c"},
        {"fr", R"({"a": "JOUER", "b": "NIVEAU {n}", "c": {"one": "Détruis la cible", "other": "Détruis les {n} cibles"}})", "c"},
        {"de", R"({"a": "SPIELEN", "b": "LEVEL {n}", "c": {"one": "Triff das Ziel", "other": "Triff alle {n} Ziele"}, "d": "MEHR"})", "d"},
    };
    for (const Case& c : cases) {
        const std::vector<TranslationProblem> problems = translationProblems(english, parsed(c.json), c.language);
        if (!c.id) {
            EXPECT_TRUE(problems.empty()) << c.json;
            continue;
        }
        // The loop below passes on an empty list, so a fault that went unnoticed has to be caught
        // here.
        ASSERT_FALSE(problems.empty()) << c.json;
        // One faulty entry may give several problems, so their number is left open, but none may
        // name another id.
        for (const TranslationProblem& p : problems) EXPECT_EQ(p.id, c.id) << c.json << ": " << p.what;
    }
}

// Switches a single Strings object from language to language, so it also shows that nothing of the
// previous language stays behind in the plural rules, the percent sign or the decimal mark.
TEST(StringTables, EachLanguageCountsAndWritesNumbersItsOwnWay) {
    tests::WorldTest t(GAME_SOURCE_DATA_DIR);
    Strings& s = strings(t.world());
    struct Row {
        const char* language;
        long long targets, seconds;
        const char* briefing;
        const char* percent;
        const char* times;
    };
    // The Russian rows mix forms within one sentence: 21 targets take One beside 22 seconds in
    // Few, and 5 targets take Many beside 21 seconds in One. Turkish names the seconds before the
    // targets, so the placeholders must be filled by name and not by position.
    const std::vector<Row> rows{
        {"en", 1, 30, "Break the target in 30 seconds", "80%", "1.5"},
        {"en", 5, 1, "Break all 5 targets in 1 seconds", "80%", "1.5"},
        {"de", 1, 1, "Triff das Ziel in 1 Sekunde", "80 %", "1,5"},
        {"fr", 2, 21, "Détruis les 2 cibles en 21 secondes", "80 %", "1,5"},
        {"ru", 21, 22, "Порази 21 цель за 22 секунды", "80 %", "1,5"},
        {"ru", 5, 21, "Порази все 5 целей за 21 секунду", "80 %", "1,5"},
        {"ru", 22, 5, "Порази все 22 цели за 5 секунд", "80 %", "1,5"},
        {"tr", 2, 5, "5 saniyede 2 hedefin hepsini vur", "%80", "1,5"},
        {"pt", 1, 0, "Quebre 1 alvo em 0 segundo", "80%", "1,5"},
    };
    for (const Row& r : rows) {
        s.setLanguage(r.language);
        // The sentence holds two counts, but an entry picks its form by one number. The inner call
        // therefore words the targets by their own count, and the outer one puts that phrase in
        // for {targets} and picks its form by the seconds.
        EXPECT_EQ(s.count("briefing.time", r.seconds, {{"targets", s.count("briefing.targets", r.targets)}}), r.briefing);
        EXPECT_EQ(s.percent(80), r.percent) << r.language;
        EXPECT_EQ(s.decimal(1.5, 1), r.times) << r.language;
    }
    // A language without a table reads English.
    s.setLanguage("xx");
    // language() must report the language really in use, not the one asked for.
    EXPECT_EQ(s.language(), "en");
    EXPECT_EQ(s.text("menu.play"), "PLAY");
}

// For each check, looks up the term's word in each language and requires every listed text to
// contain one of its accepted spellings.
TEST(StringTables, EveryLanguageKeepsToTheGlossary) {
    std::ifstream in(std::string(GAME_SOURCE_DATA_DIR) + "/text/glossary.json");
    std::stringstream text;
    text << in.rdbuf();
    // With exceptions turned off, a missing or malformed file gives a discarded value, which the
    // is_object check below turns into a plain failure.
    const nlohmann::json glossary = nlohmann::json::parse(text.str(), nullptr, false);
    ASSERT_TRUE(glossary.is_object());
    for (const char* term : {"target", "shot", "level", "mission"}) ASSERT_TRUE(glossary["terms"].contains(term)) << term;
    // Without any checks the loops below would pass having compared nothing.
    ASSERT_FALSE(glossary["checks"].empty());
    for (const std::string& language : game::gameLanguages()) {
        const StringTable t = table(language);
        for (const auto& check : glossary["checks"]) {
            const nlohmann::json& word = glossary["terms"][check["term"].get<std::string>()][language];
            ASSERT_TRUE(word.is_object()) << language << " " << check["term"];
            for (const auto& id : check["ids"]) {
                const StringEntry* e = t.find(id.get<std::string>());
                ASSERT_NE(e, nullptr) << language << " " << id;
                // An entry with plural forms is searched as one string, so the word need only
                // stand in one of its forms.
                std::string all = e->text;
                for (const auto& [form, f] : e->forms) all += " " + f;
                bool found = false;
                // The match list allows for inflected words: one hit is enough. The search is by
                // exact bytes, so a spelling in capitals needs its own item in the list.
                for (const auto& m : word["match"]) found = found || all.find(m.get<std::string>()) != std::string::npos;
                EXPECT_TRUE(found) << language << ": " << id << " \"" << all << "\" does not say " << word["word"];
            }
        }
    }
}

namespace {

// A text of a scene and the ids it may show.
struct Shown {
    const char* scene;
    const char* path;
    std::vector<std::string> ids;
};

// Collects the texts of an object and everything below it, parent first. It does not ask whether
// an object is active, so panels that start hidden are measured as well.
void texts(SceneObject& o, std::vector<Text*>& out) {
    if (Text* t = o.component<Text>()) out.push_back(t);
    for (SceneObject* c : o.children()) texts(*c, out);
}

// Finds the scale of the nearest canvas, starting at the object itself, or 1 if there is none.
// Font sizes are multiplied by it before text is measured against the rectangles of the layout.
float canvasScale(World& w, SceneObject& o) {
    for (SceneObject* p = &o; p; p = p->parent())
        if (const Canvas* c = p->component<Canvas>()) return c->scaleFactor(w.screenSize());
    return 1;
}

}  // namespace

// Loads every listed scene in every language and measures in two ways. Captions are checked at
// their normal size against what stands beside them; then the keyed texts and those set while the
// game runs are checked at one and a half times their size against their own element.
TEST(StringTables, EveryLabelFitsItsElementInEveryLanguageWithTheTextHalfAsLargeAgain) {
    // The texts set as the game runs, beside every keyed one of each scene.
    const std::vector<std::string> toggles{"settings.on", "settings.off", "settings.joystick.fixed", "settings.joystick.floating",
                                           "settings.crosshair.ticks", "settings.crosshair.dot", "settings.crosshair.circle",
                                           "settings.colour.white", "settings.colour.yellow", "settings.colour.green",
                                           "settings.colour.magenta"};
    std::vector<std::string> languageNames{"settings.language.system"};
    for (const std::string& l : game::gameLanguages()) languageNames.push_back("settings.language." + l);
    // A text's key tells at most one of the things these elements can show, so each lists all the
    // ids it must have room for. A new toggle value or banner belongs here too, or it goes
    // unmeasured.
    const std::vector<Shown> dynamic{
        {"MainMenu", "Settings/Panel/Card/JoystickRow/Toggle/Label", toggles},
        {"MainMenu", "Settings/Panel/Card/LanguageRow/Toggle/Label", languageNames},
        {"MainMenu", "Settings/Panel/Card/HandRow/Toggle/Label", {"settings.hand.left", "settings.hand.right"}},
        {"MainMenu", "Settings/Panel/Card/ResolutionRow/Toggle/Label", {"settings.resolution.auto", "number.percent"}},
        {"MainMenu", "PopupCanvas/Panel/Card/Heading", {"popup.quit.heading", "popup.rate.heading", "popup.locked.heading"}},
        {"MainMenu", "Canvas/SelectLevel/Won", {"levels.won"}},
        {"LevelComplete", "Canvas/Level", {"result.level"}},
        {"MainGame", "Canvas/Banner/Label",
         {"banner.all_targets_down", "banner.time_up", "banner.out_of_shots", "banner.hostage_hit"}},
    };
    const float kTextSize = 1.5f;
    // Stays in English while the world's own strings change language, to give the English length
    // of each text for comparison.
    const Strings english(kTables);
    for (const std::string& language : game::gameLanguages()) {
        // A new world for each language, with the language stored before the first scene loads, so
        // no text from the previous language is measured.
        tests::WorldTest t(GAME_SOURCE_DATA_DIR);
        t.prefs().setString(game::kLanguageKey, language);
        t.prefs().setInt("levelSelected", 1);
        for (const char* scene : {"Splash", "LoadingMenu", "MainMenu", "Loading", "MainGame", "LevelComplete", "LevelFailed"}) {
            ASSERT_TRUE(t.world().loadSceneNow(scene)) << scene;
            t.step(2);
            // A language whose table is not found falls back to English; without this check the
            // English texts would be measured under its name.
            ASSERT_EQ(strings(t.world()).language(), language);
            std::vector<std::pair<Text*, std::vector<std::string>>> checked;
            for (SceneObject* root : t.world().roots()) {
                std::vector<Text*> all;
                texts(*root, all);
                // A keyed text is measured with its own key as the only id. If it is also listed
                // in the dynamic table, it is added a second time below with all the ids from
                // there.
                for (Text* text : all)
                    if (!text->key.empty() && !text->object().component<WrappedText>()) checked.push_back({text, {text->key}});
            }
            // A caption ends where what stands beside it begins: a badge, or a right-aligned value at its widest.
            struct Beside {
                const char* scene;
                std::string caption;
                std::string beside;
                std::string value;  // the widest value a right-aligned text beside it shows; empty for a badge
            };
            const Strings& in = strings(t.world());
            const std::string row = "Settings/Panel/Card/";
            const std::vector<Beside> besides{
                {"LevelComplete", "Canvas/Stats/ShotsCaption", "Canvas/Stats/ShotsBest", ""},
                {"LevelComplete", "Canvas/Stats/SecondsCaption", "Canvas/Stats/SecondsBest", ""},
                {"MainMenu", row + "MusicRow/Caption", row + "MusicRow/Value", in.percent(100)},
                {"MainMenu", row + "EffectsRow/Caption", row + "EffectsRow/Value", in.percent(100)},
                {"MainMenu", row + "LookRow/Caption", row + "LookRow/Value", in.decimal(1.8, 1) + "\u00d7"},
                {"MainMenu", row + "DeadZoneRow/Caption", row + "DeadZoneRow/Value", in.percent(50)},
            };
            for (const Beside& b : besides) {
                if (std::string(b.scene) != scene) continue;
                SceneObject* caption = t.world().findPath(b.caption);
                SceneObject* beside = t.world().findPath(b.beside);
                ASSERT_TRUE(caption && beside && caption->component<Text>()) << b.caption;
                const Text* text = caption->component<Text>();
                const float pixels = static_cast<float>(text->fontSize) * canvasScale(t.world(), *caption);
                const Rect next = t.world().ui().rectOf(*beside);
                // A badge takes room from its left edge. A right-aligned value takes only its own
                // width: in an element at x 400 that is 100 wide, a value of 60 starts at 400 +
                // 100 - 60 = 440, and the caption may run up to there.
                const float start = b.value.empty() ? next.x : next.x + next.width - textWidth(b.value, pixels);
                // Two texts side by side need a space between them to read as two; a badge needs
                // none.
                const float gap = b.value.empty() ? 0 : textWidth(" ", pixels);
                EXPECT_LE(textWidth(in.text(text->key), pixels) + gap, start - t.world().ui().rectOf(*caption).x)
                    << language << " " << b.caption;
            }
            for (const Shown& d : dynamic) {
                if (std::string(d.scene) != scene) continue;
                SceneObject* o = t.world().findPath(d.path);
                // Fails on a path that no longer leads to a text, so a renamed object cannot drop
                // out of the test unnoticed.
                ASSERT_TRUE(o && o->component<Text>()) << d.path;
                checked.push_back({o->component<Text>(), d.ids});
            }
            for (const auto& [text, ids] : checked) {
                const float scale = canvasScale(t.world(), text->object());
                const Rect r = t.world().ui().rectOf(text->object());
                const float atOne = static_cast<float>(text->fontSize) * scale;
                const float pixels = std::round(atOne * kTextSize);
                for (const std::string& id : ids) {
                    const std::vector<std::pair<std::string, std::string>> values{{"won", "20"}, {"count", "20"}};
                    // 20 stands in for each number, giving two digits and, in Russian, the Many
                    // form. The same call serves ids without plural forms.
                    const std::string shown = in.count(id, 20, values);
                    const std::string inEnglish = english.count(id, 20, values);
                    // Room for the text half as large again: a quarter more than the element, or what the English takes.
                    // A sentence breaks into lines, a label or heading never.
                    const bool paragraph = inEnglish.size() > 30 && r.height >= 2 * lineHeight(atOne);
                    const std::string where = language + " " + scene + " " + text->object().path() + " \"" + shown + "\"";
                    if (paragraph) {
                        // Wraps at the element's real width with the enlarged font, so only the
                        // height is allowed to grow.
                        const auto height = [&](const std::string& s) {
                            return static_cast<float>(wrapText(s, pixels, r.width).size()) * lineHeight(pixels);
                        };
                        EXPECT_LE(height(shown), std::max(1.25f * r.height, height(inEnglish))) << where;
                    } else {
                        // An element 120 wide allows 1.25 * 120 = 150 for the enlarged text, which
                        // is 150 / 1.5 = 100 at normal size. If the English already needs 160 when
                        // enlarged, a translation may take 160 as well.
                        EXPECT_LE(textWidth(shown, pixels), std::max(1.25f * r.width, textWidth(inEnglish, pixels))) << where;
                    }
                }
            }
        }
    }
}

// Uses two small tables of its own, the German one with a single entry, so that each lookup either
// finds German or has to fall back: plain text, placeholders and plurals in turn.
TEST(StringTables, WhatALanguageLacksShowsInEnglishWhereverItIsUsed) {
    const std::string dir = tests::tempDir();
    std::ofstream(dir + "/en.json") << R"({"play": "PLAY", "level": "LEVEL {n}", "targets": {"one": "{n} target", "other": "{n} targets"}})";
    std::ofstream(dir + "/de.json") << R"({"play": "SPIELEN"})";
    Strings s(dir);
    s.setLanguage("de");
    EXPECT_EQ(s.language(), "de");
    EXPECT_EQ(s.text("play"), "SPIELEN");
    EXPECT_EQ(s.format("level", {{"n", "3"}}), "LEVEL 3");
    // An English entry counts by English rules.
    EXPECT_EQ(s.count("targets", 1), "1 target");
    EXPECT_EQ(s.count("targets", 0), "0 targets");
    // An id no table has reads as itself, so that it shows where it is missing.
    EXPECT_EQ(s.text("nowhere"), "nowhere");
    // find() gives null where text() gives the id back, so a caller can tell a missing text from
    // one that reads like its id.
    EXPECT_EQ(s.find("nowhere"), nullptr);
}
