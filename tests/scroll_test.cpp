// Text broken into lines by the font's advances, a scroll area that follows
// the finger within its ends, and the clip that keeps its content inside it.

#include <sstream>

#include <gtest/gtest.h>

#include "engine/render/render.h"
#include "engine/ui/scroll.h"
#include "engine/ui/text_layout.h"
#include "tests/support.h"

using namespace engine;

namespace {

// Splits on any whitespace, so spaces and line breaks count alike, and two texts compare equal
// wherever their lines were broken.
std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

std::string withoutSpaces(std::string s) {
    std::erase(s, ' ');
    return s;
}

InputEvent finger(InputEvent::Type type, glm::vec2 p) { return {type, {}, 1, p}; }

// Each test gets a freshly loaded scene, sends finger events or holds an axis, and reads the
// outcome from the area's position and the laid-out rectangles.
class ScrollTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so the tests use area without
    // checking it again.
    void SetUp() override {
        ASSERT_TRUE(t.world().loadSceneNow("Scroll"));
        t.step();
        area = t.world().findPath("Canvas/Area")->component<ScrollArea>();
        ASSERT_NE(area, nullptr);
    }
    void send(InputEvent e) {
        t.world().queueEvent(e);
        t.step();
    }
    Rect rect(const char* path) { return t.world().ui().rectOf(*t.world().findPath(path)); }
    tests::WorldTest t;
    ScrollArea* area = nullptr;
};

}  // namespace

// "aaa bbb" is 6 * 13 + 7 = 85 px, so it fits at 85 and breaks at 84. "abc" is 37 px and a "d"
// would make 50, past 40. A single letter stays on its line even at width 0. Empty text gives no
// line at all, while the empty line between two breaks is kept.
TEST(TextLayout, MeasuresWithTheFontsAdvancesAndBreaksWithinTheWidth) {
    // At 20 px: 'a' and 'b' 13 px, 'c' 11, 'd' 13, 'e' 13, 'f' 8, a space 7.
    struct Case {
        const char* text;
        float width;
        std::vector<std::string> lines;
    } cases[] = {
        {"aaa bbb", 85, {"aaa bbb"}},
        {"aaa bbb", 84, {"aaa", "bbb"}},
        {"one\n\ntwo", 500, {"one", "", "two"}},
        {"  lead  and   many  ", 500, {"lead and many"}},
        {"line\r\nbreaks", 500, {"line", "breaks"}},
        {"abcdefgh", 40, {"abc", "def", "gh"}},
        {"x", 0, {"x"}},
        {"", 100, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(wrapText(c.text, 20, c.width), c.lines) << c.text << " at " << c.width;
    EXPECT_EQ(textWidth("aaa bbb", 20), 85);
    // What the renderer's font reports as its line skip at these sizes.
    for (const auto& [pixels, skip] : {std::pair{16, 19}, {20, 24}, {22, 26}, {26, 31}})
        EXPECT_EQ(lineHeight(static_cast<float>(pixels)), skip) << pixels;
}

TEST(TextLayout, EveryLineFitsAndKeepsTheWordsInOrder) {
    const std::string text =
        "Nothing, unless a server is set in the game's settings. A version with a data server set could send a "
        "short report: today's date, the game's name, an identifier of this device, the device model, the "
        "operating system's version and the system's language. Überlänge: supercalifragilisticexpialidocious.";
    for (const float pixels : {12.0f, 21.0f, 33.0f})
        for (float width = 120; width <= 900; width += 130) {
            const auto lines = wrapText(text, pixels, width);
            std::string joined;
            for (const std::string& line : lines) {
                EXPECT_LE(textWidth(line, pixels), width) << line;
                EXPECT_FALSE(line.empty());
                joined += line + " ";
            }
            // Joining put a space after each line, and that space falls inside a word that was
            // split, so spaces are left out of the comparison.
            EXPECT_EQ(withoutSpaces(joined), withoutSpaces(text)) << "nothing lost, nothing added";
            // This is the longest word: where it fits, no word has to be split and the words
            // themselves must match.
            if (textWidth("supercalifragilisticexpialidocious.", pixels) <= width) {
                EXPECT_EQ(words(joined), words(text)) << pixels << " px at " << width;
            }
        }
}

TEST_F(ScrollTest, TheContentFollowsTheFingerAndStopsAtBothEnds) {
    EXPECT_EQ(rect("Canvas/Area"), (Rect{440, 260, 400, 200}));
    EXPECT_FLOAT_EQ(area->maxPosition(), 400) << "600 of content in 200 of area";
    send(finger(InputEvent::Type::FingerDown, {640, 360}));
    // Each move counts from the finger's previous place, not from where it went down. From -700 to
    // 300 the finger goes down 1000 px, which takes 400 back to the end at 0; counted from the
    // start at 360 it would give 60. From 2000 to 1940 then gives 60 at once.
    struct Step {
        float y;
        float position;
    } steps[] = {  // at an end the content stops; turning back moves it at once
        {210, 150}, {260, 100}, {-600, 400}, {-700, 400}, {300, 0}, {2000, 0}, {1940, 60}};
    for (const Step& s : steps) {
        send(finger(InputEvent::Type::FingerMove, {640, s.y}));
        EXPECT_FLOAT_EQ(area->position, s.position) << "finger at " << s.y;
        EXPECT_FLOAT_EQ(rect("Canvas/Area/Content").y, 260 - s.position);
        EXPECT_FLOAT_EQ(rect("Canvas/Area/Content").height, 600) << "moving keeps the content's height";
    }
    send(finger(InputEvent::Type::FingerUp, {640, 1940}));
    // A new drag goes on from where the last one left the content.
    send(finger(InputEvent::Type::FingerDown, {640, 400}));
    // 300 px up, added to the 60 the first drag left.
    send(finger(InputEvent::Type::FingerMove, {640, 100}));
    EXPECT_FLOAT_EQ(area->position, 360);
    send(finger(InputEvent::Type::FingerUp, {640, 100}));
    send(finger(InputEvent::Type::FingerMove, {640, 0}));
    EXPECT_FLOAT_EQ(area->position, 360) << "a lifted finger moves nothing";
}

TEST_F(ScrollTest, AFingerOutsideOrContentThatFitsScrollsNothing) {
    // The area spans x 440 to 840 and y 260 to 460, so this finger lands outside it.
    send(finger(InputEvent::Type::FingerDown, {50, 50}));
    send(finger(InputEvent::Type::FingerMove, {50, -300}));
    send(finger(InputEvent::Type::FingerUp, {50, -300}));
    EXPECT_FLOAT_EQ(area->position, 0);
    UiRect* content = t.world().findPath("Canvas/Area/Content")->component<UiRect>();
    area->scrollTo(400);
    // With 150 of content in 200 of area there is nothing to scroll, so the next step must bring
    // 400 back to 0.
    content->offsetMax.y = content->offsetMin.y + 150;  // the content shrinks to less than the area
    t.step();
    EXPECT_FLOAT_EQ(area->position, 0) << "clamped again after the content changed";
    EXPECT_FLOAT_EQ(rect("Canvas/Area/Content").y, 260);
    send(finger(InputEvent::Type::FingerDown, {640, 360}));
    send(finger(InputEvent::Type::FingerMove, {640, 100}));
    EXPECT_FLOAT_EQ(area->position, 0);
}

TEST_F(ScrollTest, TheScrollAxisMovesTheContentInUnscaledTime) {
    area->scrollTo(300);
    t.world().time().timeScale = 0;  // a paused game still reads
    t.world().input().holdAxis("Vertical", 1);
    // 30 steps are half a second: 120 * 0.5 = 60, and 300 - 60 = 240.
    t.step(30);
    EXPECT_NEAR(area->position, 240, 0.01) << "half a second at 120 units a second, towards the top";
    t.world().input().holdAxis("Vertical", -1);
    // Four seconds would cover 480, more than the 160 left, so the position ends exactly on the
    // maximum.
    t.step(240);
    EXPECT_FLOAT_EQ(area->position, 400);
}

TEST_F(ScrollTest, OnlyTheAreasDescendantsAreClippedToIt) {
    send(finger(InputEvent::Type::FingerDown, {640, 360}));
    // Scrolled by 100, the content spans y 160 to 760 and sticks out of the area at both ends.
    send(finger(InputEvent::Type::FingerMove, {640, 260}));
    const Rect areaRect = rect("Canvas/Area");
    int clipped = 0;
    for (const UiDraw& d : gatherUi(t.world())) {
        // Draws are recognised by their rectangles, so no other element in the scene may share one
        // of these three.
        const bool inArea = d.rect == rect("Canvas/Area/Content") || d.rect == rect("Canvas/Area/Content/Line");
        const bool inReader = d.rect == rect("Canvas/Reader/Statement");
        EXPECT_EQ(d.clipped, inArea || inReader);
        if (inArea) {
            EXPECT_EQ(d.clip, areaRect);
        }
        if (inReader) {
            EXPECT_EQ(d.clip, rect("Canvas/Reader"));
        }
        clipped += d.clipped;
    }
    // Without this count the test would also pass if the clipped elements were not drawn at all.
    EXPECT_EQ(clipped, 3) << "the content's image, its line and the statement";
}

TEST_F(ScrollTest, WrappedTextFitsItsWidthAndGrowsToItsLines) {
    const SceneObject* statement = t.world().findPath("Canvas/Reader/Statement");
    const auto* wrapped = statement->component<WrappedText>();
    const auto* text = statement->component<Text>();
    struct Screen {
        glm::ivec2 size;
        float scale;
        float pixels;
    } screens[] = {{{1280, 720}, 1, 20}, {{640, 360}, 0.5f, 10}, {{1920, 1080}, 1.5f, 30}};
    for (const Screen& s : screens) {
        t.world().setScreenSize(s.size);
        t.step();
        SCOPED_TRACE(s.size.x);
        std::vector<std::string> lines;
        std::istringstream in(text->text);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        ASSERT_EQ(static_cast<int>(lines.size()), wrapped->lineCount());
        // The blank line and the second paragraph take two lines, so four or more mean the first
        // paragraph was really broken.
        EXPECT_GT(lines.size(), 3u);
        EXPECT_EQ(lines[lines.size() - 2], "") << "the blank line between the paragraphs stays";
        EXPECT_EQ(lines.back(), "Second one.") << "the file's last line break adds no line";
        for (const std::string& line : lines) EXPECT_LE(textWidth(line, s.pixels), 300 * s.scale) << line;
        const Rect r = t.world().ui().rectOf(*statement);
        // The height is the lines plus 8 units of scaled extra: five lines at 20 px would give 5 *
        // 24 + 8 = 128.
        EXPECT_NEAR(r.height, static_cast<float>(lines.size()) * lineHeight(s.pixels) + 8 * s.scale, 0.01);
        EXPECT_EQ(words(text->text), words("First paragraph of a statement that is long enough to need several lines "
                                            "at this width. Second one."));
    }
}
