/*
 * Sets the makers for scene sources and UI, then has each module register its own component
 * classes.
 */
#include "engine/modules/modules.h"

#include "engine/animation/animation.h"
#include "engine/audio/audio.h"
#include "engine/camera/camera.h"
#include "engine/physics/physics.h"
#include "engine/render/render.h"
#include "engine/scenefile/scenefile.h"
#include "engine/ui/scroll.h"
#include "engine/ui/ui.h"

namespace engine {

void registerEngineComponents() {
    // Each call builds a new SceneLibrary over the given data folder and hands its ownership to
    // the caller.
    setSceneSourceMaker([](const std::string& dataDir) { return std::make_unique<SceneLibrary>(dataDir); });
    setWorldUiMaker(&makeWorldUi);
    registerUiComponents();
    registerScrollComponents();
    registerCameraComponents();
    registerPhysicsComponents();
    registerRenderComponents();
    registerAnimationComponents();
    registerAudioComponents();
}

}  // namespace engine
