#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/log/log.h"
#include "engine/ui/ui.h"
#include "game/base/fade.h"

namespace game {

using namespace engine;

void SceneFade::Fade(World& world, const std::string& scene, Color col, float damp) {
    SceneObject* object = world.createObject("Fader");
    auto* fader = object->addComponent<Fader>();
    fader->fadeDamp = damp;
    fader->fadeScene = scene;
    fader->fadeColor = col;
    fader->start = true;
}

std::string SceneFade::pendingScene(const World& world) {
    const Fader* first = nullptr;
    float soonest = std::numeric_limits<float>::infinity();
    // Creation order: of two fades that cover the screen in the same pass, the earlier asks first.
    for (const Component* c : world.liveComponentsOf<Fader>()) {
        const auto* fader = static_cast<const Fader*>(c);
        if (fader->loading()) return fader->fadeScene;
        if (const float s = fader->secondsToCover(); s < soonest) {
            soonest = s;
            first = fader;
        }
    }
    return first ? first->fadeScene : std::string();
}

float Fader::secondsToCover() const {
    if (!start || isFadeIn || !(fadeDamp > 0)) return std::numeric_limits<float>::infinity();
    if (m_loadRequested || alpha >= 1) return 0;
    // The gap to 1.1 shrinks by e^(-damp t) and covers the screen once it is 0.1.
    return std::log((1.1f - alpha) / 0.1f) / fadeDamp;
}

void Fader::bind(ClassBuilder<Fader>& b) {
    b.field("start", &Fader::start)
        .field("fadeDamp", &Fader::fadeDamp)
        .field("fadeScene", &Fader::fadeScene)
        .field("alpha", &Fader::alpha)
        .field("fadeColor", &Fader::fadeColor)
        .field("isFadeIn", &Fader::isFadeIn)
        .operation("OnLevelFinishedLoading", &Fader::OnLevelFinishedLoading);
}

void Fader::onEnabled() {
    world().subscribeSceneLoaded(this, [this](const std::string& scene) { OnLevelFinishedLoading(scene); });
}

void Fader::onDisabled() { world().unsubscribeSceneLoaded(this); }

void Fader::OnLevelFinishedLoading(const std::string&) { isFadeIn = true; }

void Fader::onGui(Gui& gui) {
    if (!start) return;
    m_pixel.pixels = {fadeColor};
    const Color tint = gui.color;
    gui.color = {tint.r, tint.g, tint.b, alpha};
    const glm::ivec2 screen = world().screenSize();
    gui.drawTexture({0, 0, static_cast<float>(screen.x), static_cast<float>(screen.y)}, m_pixel);

    // The targets lie 0.1 beyond 0 and 1 so that the approach crosses them in finite time.
    const float t = std::clamp(fadeDamp * world().time().deltaTime, 0.0f, 1.0f);
    alpha += ((isFadeIn ? -0.1f : 1.1f) - alpha) * t;

    if (alpha >= 1 && !isFadeIn) {
        if (m_loadRequested || anotherLoading()) return;
        m_loadRequested = true;
        if (!world().loadScene(fadeScene)) {
            // Nothing will load: take the overlay away so the current scene stays usable.
            log::error("fade to \"" + fadeScene + "\" abandoned");
            world().destroyNow(&object());
            return;
        }
        object().keepAlive();
    } else if (alpha <= 0 && isFadeIn) {
        world().destroyNow(&object());
    }
}

bool Fader::anotherLoading() const {
    // One scene per change: a fade that covers the screen after another has asked
    // stays behind with the old scene.
    for (const Component* c : world().liveComponentsOf<Fader>())
        if (const auto* other = static_cast<const Fader*>(c); other != this && other->loading()) return true;
    return false;
}

void DemoScript::bind(ClassBuilder<DemoScript>& b) {
    b.field("scene", &DemoScript::scene).field("loadToColor", &DemoScript::loadToColor);
}

void DemoScript::onGui(Gui& gui) {
    if (gui.button({0, 0, 100, 30}, "Start")) SceneFade::Fade(world(), scene, loadToColor, 0.5f);
}

}  // namespace game
