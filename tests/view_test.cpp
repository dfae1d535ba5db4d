// The view on every screen shape: a screen narrower than 16:9, a phone held
// upright among them, sees as far to either side as a landscape one does,
// zoomed or not, and everything that turns the view into pixels agrees on it.

#include <cmath>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include "engine/camera/camera.h"
#include "engine/physics/physics.h"
#include "engine/render/render.h"
#include "game/control/control.h"
#include "game/level/level.h"
#include "tests/support.h"

using namespace engine;

namespace {

// The two shapes have the same number of pixels, one turned on its side: 16:9 and 9:16.
constexpr glm::ivec2 kLandscape{1280, 720};
constexpr glm::ivec2 kPortrait{720, 1280};

float aspectOf(glm::ivec2 screen) { return static_cast<float>(screen.x) / static_cast<float>(screen.y); }

// Degrees across the screen, as the camera's projection makes it.
float horizontalView(const Camera& camera, glm::ivec2 screen) {
    // Element [0][0] of a perspective matrix is 1 over the tangent of half the horizontal angle. A
    // value of 1 gives 2 * atan(1), or 90 degrees.
    return glm::degrees(2 * std::atan(1 / camera.projection(aspectOf(screen))[0][0]));
}

glm::vec2 ndcOf(const Camera& camera, glm::ivec2 screen, glm::vec3 point) {
    const glm::vec4 clip = camera.projection(aspectOf(screen)) * camera.view() * glm::vec4(point, 1);
    // A point behind the camera has w at or below zero, and dividing by it would mirror the point
    // into view. The huge value instead fails every test against the -1 to 1 range.
    return clip.w > 0 ? glm::vec2(clip) / clip.w : glm::vec2(1e9f);
}

// The level scene on a screen, standing at the level's spawn point.
struct LevelView : tests::WorldTest {
    // The level and screen size are set before the scene loads, so it comes up with both in place.
    // The load is checked with EXPECT because googletest's ASSERT macros cannot be used in a
    // constructor.
    LevelView(int level, glm::ivec2 screen) : WorldTest(GAME_SOURCE_DATA_DIR) {
        prefs().setInt("levelSelected", level);
        world().setScreenSize(screen);
        EXPECT_TRUE(world().loadSceneNow("MainGame"));
        run(1.5);
        root = "Levels/Level" + std::to_string(level) + "/";
    }
    Camera& camera() { return *Camera::main(world()); }
    std::vector<SceneObject*> targets() {
        std::vector<SceneObject*> out;
        // The prefix test keeps objects under this level only; root ends in a slash so that
        // "Level1/" does not also take in "Level10/".
        for (SceneObject* o : world().allObjects())
            if (o->component<game::destruction>() && o->activeInHierarchy() && o->path().rfind(root, 0) == 0) out.push_back(o);
        return out;
    }
    // Press and release are queued with a step between them, so they arrive in separate frames,
    // with the same finger id and position.
    void tap(const std::string& path) {
        const glm::vec2 at = world().ui().rectOf(*world().findPath(path)).center();
        world().queueEvent({InputEvent::Type::FingerDown, {}, 1, at});
        step();
        world().queueEvent({InputEvent::Type::FingerUp, {}, 1, at});
        step();
    }
    std::string root;
};

}  // namespace

TEST(View, UprightTheFifthLevelShowsEveryTargetTheLandscapeViewShowsFromTheSpawn) {
    LevelView wide(5, kLandscape);
    LevelView tall(5, kPortrait);
    // Both worlds must start from the same place and direction; only then do differences on screen
    // come from the projection alone.
    ASSERT_NEAR(glm::distance(wide.camera().object().position(), tall.camera().object().position()), 0, 1e-4f);
    ASSERT_NEAR(glm::dot(wide.camera().object().forward(), tall.camera().object().forward()), 1, 1e-6f);
    EXPECT_NEAR(horizontalView(tall.camera(), kPortrait), horizontalView(wide.camera(), kLandscape),
                0.01f * horizontalView(wide.camera(), kLandscape));

    // A portrait screen at the landscape's vertical view: what the level looked like upright before.
    const float fov = glm::radians(wide.camera().fieldOfView);
    // The near and far distances do not affect x and y, which are all that is compared. With the
    // same vertical angle, 9:16 shows (9/16) / (16/9), about 0.32, of the width that 16:9 shows.
    const glm::mat4 narrow = glm::perspectiveLH_NO(fov, aspectOf(kPortrait), 0.1f, 500.0f) * wide.camera().view();
    int seen = 0, lostWhenNarrow = 0;
    for (SceneObject* target : wide.targets()) {
        const glm::vec2 there = ndcOf(wide.camera(), kLandscape, target->position());
        // Targets that the landscape view does not show either prove nothing, so they are left
        // out.
        if (std::abs(there.x) > 1 || std::abs(there.y) > 1) continue;
        ++seen;
        SceneObject* same = tall.world().findPath(target->path());
        ASSERT_NE(same, nullptr) << target->path();
        const glm::vec2 here = ndcOf(tall.camera(), kPortrait, same->position());
        EXPECT_LE(std::abs(here.x), 1) << target->path() << " falls off the side of the upright screen";
        EXPECT_LE(std::abs(here.y), 1) << target->path();
        const glm::vec4 clip = narrow * glm::vec4(target->position(), 1);
        // The view matrix is the landscape one and the target was in front of it, so w is positive
        // here.
        if (std::abs(clip.x / clip.w) > 1) ++lostWhenNarrow;
    }
    // Without a minimum, the loop could pass by having compared nothing.
    EXPECT_GE(seen, 4) << "the stalls on either side and the middle one";
    EXPECT_GE(lostWhenNarrow, 2) << "the side stalls are what an upright screen used to lose";
}

TEST(View, TheZoomNarrowsTheViewAlikeInBothOrientations) {
    LevelView wide(5, kLandscape);
    LevelView tall(5, kPortrait);
    // The first tap zooms in to 40 and the second goes back out to 75, so the order of the values
    // matters.
    for (float expected : {40.0f, 75.0f}) {
        for (LevelView* v : {&wide, &tall}) {
            v->tap("Canvas/Zoom");
            // The zoom needs time to arrive before the angle is read.
            v->run(1.5);
            EXPECT_NEAR(v->camera().fieldOfView, expected, 0.01f);
        }
        const float across = horizontalView(wide.camera(), kLandscape);
        EXPECT_NEAR(horizontalView(tall.camera(), kPortrait), across, 0.01f * across) << "at " << expected;
    }
}

TEST(View, TheCrosshairAndATapLandOnTheShotsRayOnEveryScreen) {
    for (glm::ivec2 screen : {kLandscape, kPortrait, glm::ivec2(1024, 768), glm::ivec2(1560, 720), glm::ivec2(1080, 2340)}) {
        LevelView t(5, screen);
        t.run(1.5);
        const std::string size = std::to_string(screen.x) + "x" + std::to_string(screen.y);
        SceneObject* muzzle = t.world().findComponent<game::FPSPlayerController>()->weaponActive.get();
        ASSERT_NE(muzzle, nullptr);
        RaycastHit hit;
        ASSERT_TRUE(raycast(t.world(), muzzle->position(), muzzle->forward() * 200.0f, 1e9f, hit)) << size;
        // The ray through the crosshair's middle passes the shot's hit within a pixel.
        const glm::vec2 mark = t.world().ui().rectOf(*t.world().findPath("Canvas/Crosshair")).center();
        const Ray ray = t.camera().screenPointToRay(mark, screen);
        const glm::vec3 toHit = hit.point - ray.origin;
        // Taking away the part of toHit that lies along the ray leaves its distance to the side;
        // this needs a direction of length 1.
        const float off = glm::length(toHit - ray.direction * glm::dot(toHit, ray.direction));
        // At distance d the view is 2 * d * tanHalfHeight high. For d 10, tangent 0.577 and 720
        // rows, a pixel covers about 0.016 units.
        const float pixel = 2 * glm::length(toHit) * t.camera().tanHalfHeight(aspectOf(screen)) / static_cast<float>(screen.y);
        EXPECT_LT(off, 1.5f * pixel) << size;
        // And a ray through any point projects back onto it.
        for (glm::vec2 point : {glm::vec2(0, 0), glm::vec2(screen) * 0.5f, glm::vec2(screen.x * 0.9f, screen.y * 0.2f)}) {
            const Ray r = t.camera().screenPointToRay(point, screen);
            const glm::vec2 ndc = ndcOf(t.camera(), screen, r.origin + r.direction * 30.0f);
            // Screen y runs downwards, so ndc y 1 becomes row 0 and -1 the bottom edge.
            const glm::vec2 back{(ndc.x + 1) * 0.5f * static_cast<float>(screen.x), (1 - ndc.y) * 0.5f * static_cast<float>(screen.y)};
            EXPECT_NEAR(glm::distance(back, point), 0, 0.05f) << size;
        }
    }
}

TEST(View, OnALandscapeScreenThePistolIsDrawnWhereTheCameraAlonePutsIt) {
    for (glm::ivec2 screen : {kLandscape, glm::ivec2(1560, 720), glm::ivec2(2400, 1080)}) {
        LevelView t(5, screen);
        t.run(1.5);
        const SceneObject* pistol = t.world().findPath("!!!FPS Main/FPS Camera/Main Camera/Pistol");
        ASSERT_TRUE(pistol && pistol->activeInHierarchy());
        int drawn = 0;
        for (const MeshDraw& d : gatherScene(t.world()).meshes) {
            if (d.source != pistol->component<MeshRenderer>()) continue;
            ++drawn;
            // The draw's screen matrix must be the identity, which leaves the camera's own
            // projection unchanged.
            for (int i = 0; i < 4; ++i)
                for (int j = 0; j < 4; ++j) EXPECT_NEAR(d.screen[i][j], i == j ? 1 : 0, 1e-5f) << screen.x << "x" << screen.y;
        }
        // Exactly one draw, which also proves that the matrix check above ran.
        EXPECT_EQ(drawn, 1);
    }
}

TEST(View, TheVerticalViewWidensOnlyBelowTheReferenceAspect) {
    tests::WorldTest t;
    Camera* camera = t.world().createObject("Eye")->addComponent<Camera>();
    camera->fieldOfView = 60;
    // Half of the 60 degree field of view set above.
    const float nominal = std::tan(glm::radians(30.0f));
    struct Case {
        float reference, aspect, tanHalfHeight;
    };
    // Below the reference, the tangent grows by reference / aspect: 16:9 over 4:3 gives 4/3, and
    // 16:9 over 9:16 gives 256/81, about 3.16. Wider screens, a zero or NaN reference and a zero
    // aspect keep the nominal value.
    const Case cases[] = {
        {0, 16.0f / 9, nominal},       {0, 9.0f / 16, nominal},          {16.0f / 9, 16.0f / 9, nominal},
        {16.0f / 9, 2.4f, nominal},    {16.0f / 9, 4.0f / 3, nominal * 4 / 3}, {16.0f / 9, 9.0f / 16, nominal * 256 / 81},
        {std::nanf(""), 0.5f, nominal}, {16.0f / 9, 0, nominal},
    };
    for (const Case& c : cases) {
        camera->referenceAspect = c.reference;
        EXPECT_NEAR(camera->tanHalfHeight(c.aspect), c.tanHalfHeight, 1e-5f) << c.reference << " on " << c.aspect;
        // A zero aspect has no usable projection matrix. Elsewhere [1][1] is 1 over the
        // half-height tangent, so the matrix must agree with tanHalfHeight().
        if (c.aspect > 0) {
            const float fromMatrix = 1 / camera->projection(c.aspect)[1][1];
            EXPECT_NEAR(fromMatrix, c.tanHalfHeight, 1e-4f) << c.reference << " on " << c.aspect;
        }
    }
}
