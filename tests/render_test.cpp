// The renderer's part of the runtime: what a frame would draw (headless), the
// meshes, textures and image files made or read for it, and real frames drawn
// under Xvfb with Mesa's software rasteriser, checked from their screenshots.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include <gtest/gtest.h>

#include "engine/log/log.h"
#include "engine/platform/gl_renderer.h"
#include "engine/render/render.h"
#include "tests/support.h"

namespace {

using namespace engine;
using tests::WorldTest;

// ---------------------------------------------------------------------------
// Helpers

struct Rgb {
    int r, g, b;
};

Rgb pixel(const Bitmap& b, int x, int y) {
    const std::uint8_t* p = &b.rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(b.width) + static_cast<std::size_t>(x)) * 4];
    return {p[0], p[1], p[2]};
}

bool near(Rgb p, Color c, int tolerance = 12) {
    return std::abs(p.r - static_cast<int>(std::lround(c.r * 255))) <= tolerance &&
           std::abs(p.g - static_cast<int>(std::lround(c.g * 255))) <= tolerance &&
           std::abs(p.b - static_cast<int>(std::lround(c.b * 255))) <= tolerance;
}

// Share of the pixels of rect (screen pixels) that satisfy test.
template <class Test>
double share(const Bitmap& b, const Rect& rect, Test test) {
    int hits = 0;
    int total = 0;
    for (int y = static_cast<int>(rect.y); y < static_cast<int>(rect.y + rect.height); ++y)
        for (int x = static_cast<int>(rect.x); x < static_cast<int>(rect.x + rect.width); ++x) {
            ++total;
            if (test(pixel(b, x, y))) ++hits;
        }
    return total ? static_cast<double>(hits) / total : 0;
}

// Distinct colours after dropping the low 3 bits of each channel.
int distinctColours(const Bitmap& b) {
    std::vector<bool> seen(1 << 15);
    int count = 0;
    for (std::size_t i = 0; i + 3 < b.rgba.size(); i += 4) {
        const int key = (b.rgba[i] >> 3) << 10 | (b.rgba[i + 1] >> 3) << 5 | (b.rgba[i + 2] >> 3);
        if (!seen[static_cast<std::size_t>(key)]) {
            seen[static_cast<std::size_t>(key)] = true;
            ++count;
        }
    }
    return count;
}

const UiDraw* findRect(const std::vector<UiDraw>& ui, const Rect& rect) {
    for (const UiDraw& d : ui)
        if (d.kind == UiDraw::Kind::Rect && d.rect == rect) return &d;
    return nullptr;
}

bool haveXvfb() { return std::system("command -v xvfb-run >/dev/null 2>&1") == 0; }

// Runs the game in a real 1280 x 720 window on a private X server with Mesa's
// software rasteriser. The script's "$DIR" stands for dir.
tests::RunResult runWindowed(const std::string& dir, const std::string& args, std::string script,
                             const std::string& executable = GAME_EXECUTABLE) {
    for (std::size_t at; (at = script.find("$DIR")) != std::string::npos;) script.replace(at, 4, dir);
    std::ofstream(dir + "/script.txt") << script;
    // The system's GL, X and D-Bus libraries keep some allocations until exit;
    // under the leak checker they are not ours to report.
    const std::string command = "ASAN_OPTIONS=${ASAN_OPTIONS:-}:detect_leaks=0 LIBGL_ALWAYS_SOFTWARE=1 "
                                "xvfb-run -a -s \"-screen 0 1280x720x24\" " + executable +
                                " --window 1280x720 --fixed-dt 0.0166667 --data-dir " + dir + "/store --log " + dir +
                                "/game.log " + args + " --script " + dir + "/script.txt 2>&1";
    return tests::runCommand(command);
}

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Bitmap solid(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    Bitmap out;
    out.width = w;
    out.height = h;
    for (int i = 0; i < w * h; ++i) out.rgba.insert(out.rgba.end(), {r, g, b, 255});
    return out;
}

// An overlay component, to see the immediate-mode layer land above the canvases.
class RenderOverlayProbe : public Component {
public:
    static void bind(ClassBuilder<RenderOverlayProbe>&) {}
    void onGui(Gui& gui) override {
        gui.color = Color{1, 0, 0, 0.5f};
        gui.drawTexture({10, 20, 30, 40}, *Texture::solid(Color{1, 1, 1, 1}));
        gui.color = Color{};
        gui.button({100, 100, 120, 40}, "Retry");
        gui.label({100, 150, 200, 30}, "Paused");
    }
};

// ---------------------------------------------------------------------------
// Headless: what a frame would draw

TEST(RenderScene, ShowcaseGathersItsMeshesAndHidesDisabledOnes) {
    WorldTest t;
    ASSERT_TRUE(t.world().loadSceneNow("RenderShowcase"));
    t.step();

    SceneView view = gatherScene(t.world());
    EXPECT_TRUE(view.hasCamera);
    EXPECT_TRUE(view.shadows);
    EXPECT_FLOAT_EQ(view.shadowDistance, 22);
    EXPECT_FLOAT_EQ(view.fogEnd, 90);
    // The sun is pitched down: its light travels downwards.
    EXPECT_LT(view.lightDirection.y, -0.5f);
    const std::size_t all = view.meshes.size();
    EXPECT_EQ(all, 22u);

    SceneObject* bottle = t.world().findPath("Bottles/Bottle4");
    ASSERT_NE(bottle, nullptr);
    auto* renderer = bottle->component<MeshRenderer>();
    ASSERT_NE(renderer, nullptr);
    EXPECT_EQ(renderer->mesh, MeshRenderer::Mesh::Bottle);
    EXPECT_EQ(renderer->texture, MeshRenderer::Pattern::Label);
    EXPECT_TRUE(renderer->castShadows);

    renderer->setEnabled(false);
    EXPECT_EQ(gatherScene(t.world()).meshes.size(), all - 1);
    renderer->setEnabled(true);
    t.world().findPath("Trees")->setActive(false);
    view = gatherScene(t.world());
    EXPECT_EQ(view.meshes.size(), all - 6);
    // Children carry their parents' poses.
    SceneObject* melon = t.world().findPath("MelonCrate/Melon");
    const auto it = std::find_if(view.meshes.begin(), view.meshes.end(), [](const MeshDraw& d) { return d.mesh == MeshRenderer::Mesh::Melon && d.model[3].y > 0.7f; });
    ASSERT_NE(it, view.meshes.end());
    EXPECT_NEAR(glm::distance(glm::vec3(it->model[3]), melon->position()), 0, 1e-5);
}

TEST(RenderScene, WithoutCameraOnlyTheSkyFromDefaults) {
    WorldTest t;
    ASSERT_TRUE(t.world().loadSceneNow("Ui"));
    const SceneView view = gatherScene(t.world());
    EXPECT_FALSE(view.hasCamera);
    EXPECT_TRUE(view.meshes.empty());
    EXPECT_EQ(view.skyTop, Environment().skyTop);
}

TEST(RenderUi, CanvasesBySortOrderThenTheOverlayWithButtonLooks) {
    registry().add<RenderOverlayProbe>("RenderOverlayProbe");
    WorldTest t;
    ASSERT_TRUE(t.world().loadSceneNow("RenderShowcase"));
    t.world().createObject("Overlay")->addComponent<RenderOverlayProbe>();
    t.step();

    std::vector<UiDraw> ui = gatherUi(t.world());
    ASSERT_FALSE(ui.empty());
    // The hint canvas (sort order -1) comes last in the file but draws first.
    EXPECT_EQ(ui[0].rect, t.world().ui().rectOf(*t.world().findPath("Hint/Banner")));
    EXPECT_EQ(ui[1].kind, UiDraw::Kind::Text);
    EXPECT_EQ(ui[1].text, "Tap a bottle to shoot it");

    // Text is sized by the canvas scale (1 at the reference resolution).
    const auto score = std::find_if(ui.begin(), ui.end(), [](const UiDraw& d) { return d.text == "Bottles left: 5"; });
    ASSERT_NE(score, ui.end());
    EXPECT_FLOAT_EQ(score->fontPixels, 30);
    EXPECT_EQ(score->align, Text::Align::Left);

    // The overlay ends the list, in its own order: tinted texture, button and its label, label.
    ASSERT_GE(ui.size(), 4u);
    const UiDraw* tail = &ui[ui.size() - 4];
    EXPECT_EQ(tail[0].rect, (Rect{10, 20, 30, 40}));
    EXPECT_EQ(tail[0].color, (Color{1, 0, 0, 0.5f}));
    EXPECT_EQ(tail[1].kind, UiDraw::Kind::Rect);
    EXPECT_EQ(tail[2].text, "Retry");
    EXPECT_EQ(tail[3].text, "Paused");

    // Pause is not interactable: greyed and see-through. Fire darkens while held.
    const Rect pauseRect = t.world().ui().rectOf(*t.world().findPath("Hud/Pause"));
    const UiDraw* pause = findRect(ui, pauseRect);
    ASSERT_NE(pause, nullptr);
    EXPECT_LT(pause->color.a, 1);
    EXPECT_LT(std::abs(pause->color.r - pause->color.b), std::abs(0.2f - 0.9f));

    const Rect fireRect = t.world().ui().rectOf(*t.world().findPath("Hud/Fire"));
    ASSERT_NE(findRect(ui, fireRect), nullptr);
    EXPECT_EQ(findRect(ui, fireRect)->color, (Color{0.95f, 0.55f, 0.15f, 1}));
    t.world().queueEvent({InputEvent::Type::FingerDown, {}, 0, fireRect.center()});
    t.step();
    ui = gatherUi(t.world());
    const Color held = findRect(ui, fireRect)->color;
    EXPECT_LT(held.r, 0.95f * 0.8f);
    EXPECT_FLOAT_EQ(held.a, 1);
    t.world().queueEvent({InputEvent::Type::FingerUp, {}, 0, fireRect.center()});
    t.step();
    EXPECT_EQ(findRect(gatherUi(t.world()), fireRect)->color, (Color{0.95f, 0.55f, 0.15f, 1}));
}

TEST(RenderScene, HeadlessRunLoadsTogglesAndSkipsScreenshots) {
    const std::string dir = tests::tempDir();
    const auto result = tests::runGame("--data-dir " + dir + " --game-data " TEST_DATA_DIR " --scene RenderShowcase",
                                       "frames 3\n"
                                       "expect field Bottles/Bottle3 MeshRenderer mesh == Bottle\n"
                                       "set field Bottles/Bottle3 MeshRenderer castShadows false\n"
                                       "expect field Bottles/Bottle3 MeshRenderer castShadows == false\n"
                                       "set field Floor MeshRenderer texture Wall\n"
                                       "frames 2\n"
                                       "expect field Floor MeshRenderer texture == Wall\n"
                                       "screenshot " + dir + "/shot.png\n"
                                       "expect log screenshot ignored\n");
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_FALSE(std::filesystem::exists(dir + "/shot.png"));
}

// ---------------------------------------------------------------------------
// Meshes, textures and image files

TEST(RenderAssets, MeshesAreClosedAndWoundOutwards) {
    using M = MeshRenderer::Mesh;
    const struct {
        M mesh;
        glm::vec3 half;  // documented half extents
    } cases[] = {{M::Box, {0.5f, 0.5f, 0.5f}},      {M::Sphere, {0.5f, 0.5f, 0.5f}}, {M::Cylinder, {0.5f, 1.0f, 0.5f}},
                 {M::Capsule, {0.5f, 1.0f, 0.5f}},  {M::Plane, {0.5f, 0.0f, 0.5f}},  {M::Bottle, {0.17f, 0.5f, 0.17f}},
                 {M::Melon, {0.5f, 0.425f, 0.5f}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mesh));
        const MeshData m = makeMesh(c.mesh);
        ASSERT_FALSE(m.indices.empty());
        ASSERT_EQ(m.indices.size() % 3, 0u);
        glm::vec3 lo(1e9f);
        glm::vec3 hi(-1e9f);
        for (const Vertex& v : m.vertices) {
            lo = glm::min(lo, v.position);
            hi = glm::max(hi, v.position);
            EXPECT_NEAR(glm::length(v.normal), 1, 1e-4);
        }
        EXPECT_NEAR(glm::length(hi - c.half), 0, 2e-3);
        EXPECT_NEAR(glm::length(lo + c.half), 0, 2e-3);
        // Every triangle is wound counter-clockwise around its outward normal,
        // and the solids enclose a volume (the divergence theorem).
        double volume = 0;
        for (std::size_t i = 0; i < m.indices.size(); i += 3) {
            ASSERT_LT(m.indices[i + 2], m.vertices.size());
            const Vertex& a = m.vertices[m.indices[i]];
            const Vertex& b = m.vertices[m.indices[i + 1]];
            const Vertex& d = m.vertices[m.indices[i + 2]];
            const glm::vec3 face = glm::cross(b.position - a.position, d.position - a.position);
            EXPECT_GT(glm::dot(face, a.normal + b.normal + d.normal), 0);
            volume += glm::dot(a.position, glm::cross(b.position, d.position)) / 6.0;
        }
        if (c.mesh == M::Box) {
            EXPECT_NEAR(volume, 1.0, 1e-4);
        }
        if (c.mesh == M::Sphere) {
            EXPECT_NEAR(volume, 4.0 / 3.0 * 3.14159 * 0.125, 0.05);
        }
        if (c.mesh != M::Plane) {
            EXPECT_GT(volume, 0.01);
        }
    }
    // The melon's stripes are in its vertex tints.
    const MeshData melon = makeMesh(M::Melon);
    EXPECT_TRUE(std::any_of(melon.vertices.begin(), melon.vertices.end(), [](const Vertex& v) { return v.tint.x < 0.9f; }));
}

// Big boxes and planes are drawn cut into cells: the cut mesh must be the
// same shape with the same texture placement, only in more triangles.
TEST(RenderAssets, CutMeshesKeepTheShapeAndTexture) {
    using M = MeshRenderer::Mesh;
    const struct {
        M mesh;
        glm::ivec3 cells;
        std::size_t triangles;
    } cases[] = {{M::Box, {3, 1, 4}, 2u * (2 * 3 * 1 + 2 * 1 * 4 + 2 * 3 * 4)}, {M::Plane, {2, 1, 5}, 2u * 2 * 5},
                 {M::Box, {0, -3, 1}, 12}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mesh));
        const MeshData whole = makeMesh(c.mesh);
        const MeshData cut = makeGridMesh(c.mesh, c.cells);
        ASSERT_EQ(cut.indices.size() / 3, c.triangles);
        double area = 0;
        for (std::size_t i = 0; i < cut.indices.size(); i += 3) {
            const Vertex& a = cut.vertices[cut.indices[i]];
            const Vertex& b = cut.vertices[cut.indices[i + 1]];
            const Vertex& d = cut.vertices[cut.indices[i + 2]];
            const glm::vec3 face = glm::cross(b.position - a.position, d.position - a.position);
            EXPECT_GT(glm::dot(face, a.normal), 0);
            area += glm::length(face) / 2;
        }
        EXPECT_NEAR(area, c.mesh == M::Box ? 6.0 : 1.0, 1e-4);
        // Each vertex lies on a triangle of the whole mesh facing the same way,
        // with the texture coordinate that triangle gives it there.
        for (const Vertex& v : cut.vertices) {
            bool found = false;
            for (std::size_t i = 0; i < whole.indices.size() && !found; i += 3) {
                const Vertex& a = whole.vertices[whole.indices[i]];
                const Vertex& b = whole.vertices[whole.indices[i + 1]];
                const Vertex& d = whole.vertices[whole.indices[i + 2]];
                if (glm::dot(a.normal, v.normal) < 0.999f) continue;
                const glm::vec3 n = glm::cross(b.position - a.position, d.position - a.position);
                const float total = glm::dot(n, n);
                const float wb = glm::dot(glm::cross(v.position - a.position, d.position - a.position), n) / total;
                const float wd = glm::dot(glm::cross(b.position - a.position, v.position - a.position), n) / total;
                if (wb < -1e-4f || wd < -1e-4f || wb + wd > 1 + 1e-4f || std::abs(glm::dot(v.position - a.position, a.normal)) > 1e-4f)
                    continue;
                found = true;
                const glm::vec2 uv = a.uv + (b.uv - a.uv) * wb + (d.uv - a.uv) * wd;
                EXPECT_NEAR(glm::length(uv - v.uv), 0, 1e-4);
            }
            EXPECT_TRUE(found) << v.position.x << " " << v.position.y << " " << v.position.z;
        }
    }
    // Other meshes are not cut.
    EXPECT_EQ(makeGridMesh(M::Sphere, {4, 4, 4}).indices, makeMesh(M::Sphere).indices);
}

TEST(RenderAssets, GeneratedTexturesHaveDetailAndTile) {
    using P = MeshRenderer::Pattern;
    for (P p : {P::Ground, P::Wall, P::Crate, P::Label, P::Wood, P::Stripes}) {
        SCOPED_TRACE(static_cast<int>(p));
        const Bitmap b = makeTexture(p);
        ASSERT_EQ(b.width, 256);
        ASSERT_EQ(b.height, 256);
        ASSERT_EQ(b.rgba.size(), 256u * 256u * 4u);
        EXPECT_GE(distinctColours(b), 4);
    }
    // The ground repeats across a floor: its opposite edges nearly match.
    const Bitmap ground = makeTexture(P::Ground);
    double seam = 0;
    for (int y = 0; y < 256; ++y) {
        const Rgb a = pixel(ground, 0, y);
        const Rgb b = pixel(ground, 255, y);
        seam += std::abs(a.g - b.g);
    }
    EXPECT_LT(seam / 256, 20);
    const Bitmap none = makeTexture(P::None);
    EXPECT_EQ(none.width, 1);
    EXPECT_EQ(none.rgba, (std::vector<std::uint8_t>{255, 255, 255, 255}));
}

TEST(RenderAssets, PngFilesRoundTripAndBadOnesAreRefused) {
    const std::string dir = tests::tempDir();
    Bitmap image = solid(3, 2, 10, 200, 30);
    image.rgba[0] = 250;  // the top left pixel differs, to catch flipped rows
    std::string why;
    ASSERT_TRUE(writePng(dir + "/ok.png", image, why)) << why;
    Bitmap back;
    ASSERT_TRUE(loadPng(dir + "/ok.png", back, why)) << why;
    EXPECT_EQ(back.width, 3);
    EXPECT_EQ(back.height, 2);
    EXPECT_EQ(back.rgba, image.rgba);

    std::ofstream(dir + "/broken.png") << "\x89PNG\r\n\x1a\n this is not really an image";
    EXPECT_FALSE(loadPng(dir + "/broken.png", back, why));
    EXPECT_NE(why.find("broken.png"), std::string::npos);
    EXPECT_FALSE(loadPng(dir + "/missing.png", back, why));
    ASSERT_TRUE(writePng(dir + "/wide.png", solid(4097, 1, 0, 0, 0), why)) << why;
    EXPECT_FALSE(loadPng(dir + "/wide.png", back, why));
    EXPECT_NE(why.find("4097 x 1"), std::string::npos) << why;
    EXPECT_EQ(back.width, 3);  // left as it was
}

// ---------------------------------------------------------------------------
// Real frames under Xvfb

TEST(RenderWindow, ShowcaseDrawsSceneAndUi) {
    if (!haveXvfb()) GTEST_SKIP() << "xvfb-run is not installed";
    const std::string dir = tests::tempDir();
    const auto result = runWindowed(dir, "--game-data " TEST_DATA_DIR " --scene RenderShowcase",
                                    "frames 5\n"
                                    "screenshot $DIR/shot.png\n"
                                    "set field Hud/Fire Image color \"(0.1, 0.8, 0.3, 1)\"\n"
                                    "frames 1\n"
                                    "screenshot $DIR/after.png\n");
    ASSERT_EQ(result.exitCode, 0) << result.output << readFile(dir + "/game.log");
    Bitmap shot;
    std::string why;
    ASSERT_TRUE(loadPng(dir + "/shot.png", shot, why)) << why;
    ASSERT_EQ(shot.width, 1280);
    ASSERT_EQ(shot.height, 720);

    EXPECT_GT(distinctColours(shot), 300);
    // Sky at the top (blue over red), grass in the lower middle (green over blue).
    EXPECT_GT(share(shot, {400, 2, 480, 20}, [](Rgb p) { return p.b > p.r + 30 && p.b > 150; }), 0.95);
    EXPECT_GT(share(shot, {300, 450, 600, 150}, [](Rgb p) { return p.g > p.b + 30; }), 0.9);
    // The fire button (200 x 100 canvas units, 40 from the bottom right) in its colour,
    // its white label in the middle, and a shot whose colour follows the field.
    const Rect fire{1040, 580, 200, 100};
    EXPECT_GT(share(shot, fire, [](Rgb p) { return near(p, {0.95f, 0.55f, 0.15f, 1}); }), 0.6);
    EXPECT_GT(share(shot, {1090, 610, 100, 40}, [](Rgb p) { return p.r > 240 && p.g > 240 && p.b > 240; }), 0.1);
    Bitmap after;
    ASSERT_TRUE(loadPng(dir + "/after.png", after, why)) << why;
    EXPECT_GT(share(after, fire, [](Rgb p) { return near(p, {0.1f, 0.8f, 0.3f, 1}); }), 0.6);
}

TEST(RenderWindow, DemoSceneWithFrameTimeReadout) {
    if (!haveXvfb()) GTEST_SKIP() << "xvfb-run is not installed";
    const std::string dir = tests::tempDir();
    const auto result = runWindowed(dir, "--scene DemoStart --show-fps", "frames 30\nscreenshot $DIR/demo.png\n", DEMO_EXECUTABLE);
    ASSERT_EQ(result.exitCode, 0) << result.output << readFile(dir + "/game.log");
    Bitmap shot;
    std::string why;
    ASSERT_TRUE(loadPng(dir + "/demo.png", shot, why)) << why;
    // No camera: a sky gradient, lighter towards the bottom.
    const Rgb top = pixel(shot, 640, 150);
    const Rgb bottom = pixel(shot, 640, 700);
    EXPECT_GT(top.b, top.r + 30);
    EXPECT_GT(bottom.r + bottom.g, top.r + top.g);
    // The blue Skip button in the middle and the black title near the top.
    EXPECT_GT(share(shot, {520, 320, 240, 80}, [](Rgb p) { return near(p, {0.2f, 0.5f, 0.9f, 1}); }), 0.9);
    EXPECT_GT(share(shot, {340, 32, 600, 80}, [](Rgb p) { return p.r < 60 && p.g < 60 && p.b < 60; }), 0.03);
    // The frame-time readout: white text on a dark patch in the top left corner.
    EXPECT_GT(share(shot, {6, 6, 120, 22}, [](Rgb p) { return p.r > 200 && p.g > 200 && p.b > 200; }), 0.05);
    EXPECT_GT(share(shot, {6, 6, 120, 22}, [](Rgb p) { return p.b < 110; }), 0.4);
}

TEST(RenderWindow, BrokenSpritesBecomePlaceholdersWithALogLine) {
    if (!haveXvfb()) GTEST_SKIP() << "xvfb-run is not installed";
    // A copy of the test data with the sprite files beside it.
    const std::string dir = tests::tempDir();
    const std::string data = dir + "/data";
    std::filesystem::copy(TEST_DATA_DIR, data, std::filesystem::copy_options::recursive);
    std::filesystem::create_directories(data + "/sprites");
    Bitmap badge = solid(20, 20, 230, 30, 40);
    for (int y = 0; y < 20; ++y)
        for (int x = 10; x < 20; ++x) {
            std::uint8_t* p = &badge.rgba[static_cast<std::size_t>(y * 20 + x) * 4];
            p[0] = 30;
            p[1] = 60;
            p[2] = 220;
        }
    std::string why;
    ASSERT_TRUE(writePng(data + "/sprites/badge.png", badge, why)) << why;
    ASSERT_TRUE(writePng(data + "/sprites/huge.png", solid(5000, 2, 0, 0, 0), why)) << why;
    std::ofstream(data + "/sprites/broken.png") << "not a png at all";

    const auto result = runWindowed(dir, "--game-data " + data + " --scene RenderSprites",
                                    "frames 3\n"
                                    "screenshot $DIR/sprites.png\n"
                                    "expect log huge.png refused: 5000 x 2 pixels\n"
                                    "expect log broken.png\n");
    ASSERT_EQ(result.exitCode, 0) << result.output << readFile(dir + "/game.log");
    Bitmap shot;
    ASSERT_TRUE(loadPng(dir + "/sprites.png", shot, why)) << why;
    // The badge: red on its left half, blue on its right, the right way round.
    EXPECT_GT(share(shot, {90, 270, 80, 180}, [](Rgb p) { return near(p, {230 / 255.0f, 30 / 255.0f, 40 / 255.0f, 1}, 8); }), 0.95);
    EXPECT_GT(share(shot, {190, 270, 80, 180}, [](Rgb p) { return near(p, {30 / 255.0f, 60 / 255.0f, 220 / 255.0f, 1}, 8); }), 0.95);
    // The two others show the magenta checkerboard.
    for (float x : {360.0f, 720.0f})
        EXPECT_GT(share(shot, {x, 260, 200, 200}, [](Rgb p) { return p.r > 230 && p.g < 30 && p.b > 230; }), 0.3) << x;
}

// Drawn art of many elements shares one texture and few draws: each element
// still shows its own art, nothing of a neighbour's bleeds into the gaps, and
// a text and a wide panel of its own texture between them keep their places.
TEST(RenderWindow, ARowOfDrawnArtShowsEachElementsOwnWithCleanGaps) {
    if (!haveXvfb()) GTEST_SKIP() << "xvfb-run is not installed";
    const std::string dir = tests::tempDir();
    const auto result = runWindowed(dir, "--game-data " TEST_DATA_DIR " --scene RenderArtRow", "frames 60\nscreenshot $DIR/row.png\n");
    ASSERT_EQ(result.exitCode, 0) << result.output << readFile(dir + "/game.log");
    Bitmap shot;
    std::string why;
    ASSERT_TRUE(loadPng(dir + "/row.png", shot, why)) << why;
    struct Element {
        float x, width;
        Color fill;
    };
    const Color red{0.9f, 0.1f, 0.1f, 1};
    const Element row[] = {{20, 100, red},  {140, 100, {0.1f, 0.8f, 0.2f, 1}},  {380, 100, {0.1f, 0.2f, 0.9f, 1}}, {500, 300, {0.95f, 0.85f, 0.1f, 1}},
                           {820, 100, red}, {940, 100, {0.85f, 0.1f, 0.85f, 1}}, {1060, 100, {0.1f, 0.85f, 0.85f, 1}}};
    // The sky behind runs top to bottom: each gap pixel against the free end of its row.
    int gapPixels = 0, clean = 0;
    const auto countGap = [&](int x0, int x1) {
        for (int y = 95; y < 205; ++y)
            for (int x = x0; x < x1; ++x) {
                const Rgb p = pixel(shot, x, y), back = pixel(shot, 1240, y);
                ++gapPixels;
                if (std::abs(p.r - back.r) + std::abs(p.g - back.g) + std::abs(p.b - back.b) <= 6) ++clean;
            }
    };
    for (const Element& e : row) {
        EXPECT_GT(share(shot, {e.x + 1, 101, e.width - 2, 98}, [&](Rgb p) { return near(p, e.fill, 4); }), 0.99) << e.x;
        countGap(static_cast<int>(e.x + e.width), static_cast<int>(e.x + e.width) + 20);
    }
    EXPECT_EQ(clean, gapPixels) << "nothing in the gaps";
    EXPECT_GT(share(shot, {260, 100, 100, 100}, [](Rgb p) { return p.r > 230 && p.g > 230 && p.b > 230; }), 0.02) << "the text";
}

// More drawn art than one shared texture holds: before it moves in, once
// what does not fit keeps a texture of its own, and after the shared one
// begins again, every element shows its own.
TEST(RenderWindow, MoreDrawnArtThanTheSharedTextureHoldsStillShowsEachElementsOwn) {
    if (!haveXvfb()) GTEST_SKIP() << "xvfb-run is not installed";
    const std::string dir = tests::tempDir();
    const auto result = runWindowed(dir, "--game-data " TEST_DATA_DIR " --scene RenderArtCrowd",
                                    "frames 3\nscreenshot $DIR/first.png\nframes 60\nscreenshot $DIR/shared.png\n"
                                    "frames 130\nexpect log UI atlas full\nscreenshot $DIR/again.png\n");
    ASSERT_EQ(result.exitCode, 0) << result.output << readFile(dir + "/game.log");
    for (const char* name : {"first", "shared", "again"}) {
        Bitmap shot;
        std::string why;
        ASSERT_TRUE(loadPng(dir + "/" + name + ".png", shot, why)) << why;
        // Twenty 250-pixel squares, each 50 pixels right of the one before and over it.
        for (int i = 0; i < 20; ++i) {
            const float f = static_cast<float>(i) / 19;
            const Color fill{f, 1 - f, static_cast<float>(i % 4) / 3, 1};
            const float x = 10 + static_cast<float>(i) * 50;
            EXPECT_GT(share(shot, {x + 1, 101, i == 19 ? 248.0f : 48.0f, 248}, [&](Rgb p) { return near(p, fill, 4); }), 0.99)
                << name << ": square " << i;
        }
    }
}

}  // namespace

// Each quality draws the same scene; shadows darken the ground from medium up,
// and medium's cheaper map looks like high's. A screenshot draws the frame
// again offscreen, so two in a row with no frame between are the same picture.
TEST(RenderWindow, QualitiesDrawTheSameSceneAndShadowsFromMediumUp) {
    if (!haveXvfb()) GTEST_SKIP() << "xvfb-run is not installed";
    std::map<std::string, Bitmap> shots;
    for (const std::string quality : {"low", "medium", "high"}) {
        SCOPED_TRACE(quality);
        const std::string dir = tests::tempDir();
        const auto result = runWindowed(dir, "--game-data " TEST_DATA_DIR " --scene RenderShowcase --quality " + quality,
                                        "frames 5\nscreenshot $DIR/a.png\nscreenshot $DIR/b.png\n");
        ASSERT_EQ(result.exitCode, 0) << result.output << readFile(dir + "/game.log");
        std::string why;
        Bitmap again;
        ASSERT_TRUE(loadPng(dir + "/a.png", shots[quality], why)) << why;
        ASSERT_TRUE(loadPng(dir + "/b.png", again, why)) << why;
        EXPECT_EQ(shots[quality].rgba, again.rgba);
        EXPECT_NE(readFile(dir + "/game.log").find(quality + " quality"), std::string::npos);
    }
    // Mean brightness of the lower half, where the props cast onto the grass.
    const auto ground = [](const Bitmap& b) {
        double sum = 0;
        for (int y = 400; y < 700; ++y)
            for (int x = 0; x < 1280; x += 4) {
                const Rgb p = pixel(b, x, y);
                sum += p.r + p.g + p.b;
            }
        return sum / (300.0 * 320.0 * 3.0);
    };
    EXPECT_LT(ground(shots["medium"]), ground(shots["low"]) - 0.5);
    EXPECT_NEAR(ground(shots["medium"]), ground(shots["high"]), 0.5);

    const auto refused = tests::runCommand(std::string(GAME_EXECUTABLE) + " --headless --quality ultra 2>&1");
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_NE(refused.output.find("--quality takes low, medium or high"), std::string::npos) << refused.output;
}
