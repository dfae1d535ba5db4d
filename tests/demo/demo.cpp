/*
 * Two components play out a timed sequence. A flow whose nextScene is set waits a second, messages
 * the keeper object if the world has one, and half a second later reaches LoadNext through
 * BeginLoad; both are started by name, so bind has to register them. LoadNext holds the new scene
 * back for holdSeconds before letting it activate, and stage records how far the sequence got.
 */
#include "tests/demo/demo.h"

#include "engine/log/log.h"

namespace tests {

using namespace engine;

void DemoKeeper::bind(ClassBuilder<DemoKeeper>& b) {
    b.field("bumps", &DemoKeeper::bumps).field("scenesSeen", &DemoKeeper::scenesSeen).operation("Bump", &DemoKeeper::Bump);
}

void DemoKeeper::onCreated() {
    // A keeper that fails to claim the instance stops here, so it never subscribes and never
    // counts scenes.
    if (!claimInstance(this)) return;
    world().subscribeSceneLoaded(this, [this](const std::string&) { ++scenesSeen; });
}

void DemoKeeper::onDestroyed() { releaseInstance(this); }

void DemoFlow::bind(ClassBuilder<DemoFlow>& b) {
    b.field("nextScene", &DemoFlow::nextScene)
        .field("holdSeconds", &DemoFlow::holdSeconds)
        .field("heldProgress", &DemoFlow::heldProgress)
        .field("stage", &DemoFlow::stage)
        .operation("BeginLoad", &DemoFlow::BeginLoad)
        .routine("LoadNext", &DemoFlow::LoadNext);
}

void DemoFlow::onStarted() {
    if (!nextScene.empty()) startRoutine(Run());
}

Routine DemoFlow::Run() {
    stage = "waiting";
    co_await waitSeconds(1);
    if (SceneObject* keeper = world().find("DemoKeeper")) keeper->sendMessage("Bump", 5);
    stage = "messaged";
    invoke("BeginLoad", 0.5f);
}

void DemoFlow::BeginLoad() {
    stage = "loading";
    startRoutine("LoadNext");
}

Routine DemoFlow::LoadNext() {
    std::shared_ptr<SceneLoad> load = world().loadSceneAsync(nextScene);
    if (!load || load->failed) {
        stage = "failed";
        co_return;
    }
    // Cleared before the first wait, so that the scene cannot activate while the loop below is
    // still polling.
    load->allowSceneActivation = false;
    while (load->progress < 0.9f) co_await nextFrame();
    co_await waitRealSeconds(holdSeconds);
    heldProgress = load->progress;
    log::info("demo: activating " + nextScene + " at progress " + formatFloat(heldProgress));
    load->allowSceneActivation = true;
}

void registerDemoComponents() {
    registry().add<DemoKeeper>("DemoKeeper");
    registry().add<DemoFlow>("DemoFlow");
}

}  // namespace tests
