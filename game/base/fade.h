#pragma once
// The scene fade through which every change of scene by name goes.

#include <string>

#include "engine/ui/ui.h"

namespace game {

/// The one way to change scene by name: an overlay of colour col fades in,
/// scene is loaded under it, and it fades out over the new scene.
struct SceneFade {
    /// Creates the "Fader" object in the current scene; returns at once. damp is
    /// how fast the overlay approaches its target, per second of scaled time.
    static void Fade(engine::World& world, const std::string& scene, engine::Color col, float damp);
    /// The scene that the fades under way will load: the one already loading,
    /// else the one that covers the screen first (at equal damp, the one that
    /// started first); empty when no fade is on its way out.
    static std::string pendingScene(const engine::World& world);
};

/// The overlay object of one fade; removes itself when the fade-in is over.
class Fader : public engine::Component {
public:
    bool start = false;
    float fadeDamp = 0;
    std::string fadeScene;
    float alpha = 0;
    engine::Color fadeColor;
    bool isFadeIn = false;

    static void bind(engine::ClassBuilder<Fader>& b);

    void onEnabled() override;
    void onDisabled() override;
    void onGui(engine::Gui& gui) override;
    void OnLevelFinishedLoading(const std::string& scene);

    /// Seconds of scaled time until this fade covers the screen and asks for
    /// its scene: 0 once asked or about to; infinite when it never will (not
    /// started, fading in, or a damp of 0).
    float secondsToCover() const;
    /// True from the pass that asked for fadeScene until the scene has loaded.
    bool loading() const { return m_loadRequested && !isFadeIn; }

private:
    bool anotherLoading() const;
    bool m_loadRequested = false;
    engine::Texture m_pixel;  // 1 x 1, fadeColor
};

/// A "Start" button in the overlay that fades to scene.
class DemoScript : public engine::Component {
public:
    std::string scene;
    engine::Color loadToColor{1, 1, 1, 1};

    static void bind(engine::ClassBuilder<DemoScript>& b);
    void onGui(engine::Gui& gui) override;
};

/// Opaque black, the colour of every fade the game makes.
inline constexpr engine::Color kBlack{0, 0, 0, 1};

}  // namespace game
