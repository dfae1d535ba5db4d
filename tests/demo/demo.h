#pragma once
// A two-scene demonstration of the runtime: a keep-alive service, a timed
// routine, a delayed call, a message and an asynchronous load with held
// activation. The runtime's own tests drive it through the console.

#include <memory>
#include <string>

#include "engine/scene/single_instance.h"

namespace tests {

/// Lives across scene loads as a single instance; counts what reaches it.
class DemoKeeper : public engine::Component, public engine::SingleInstance<DemoKeeper> {
public:
    int bumps = 0;       // total of the Bump messages received
    int scenesSeen = 0;  // scene loads since it was created

    static void bind(engine::ClassBuilder<DemoKeeper>& b);
    void Bump(int amount) { bumps += amount; }

    void onCreated() override;
    void onDestroyed() override;
};

/// Waits, messages the keeper, then loads nextScene with activation held for
/// holdSeconds of real time.
class DemoFlow : public engine::Component {
public:
    std::string nextScene;
    float holdSeconds = 0.5f;
    float heldProgress = 0;  // the load's progress while activation was held
    std::string stage = "idle";

    static void bind(engine::ClassBuilder<DemoFlow>& b);
    void BeginLoad();
    engine::Routine LoadNext();

    void onStarted() override;

private:
    engine::Routine Run();
};

/// Registers the demo's two classes; once, at start-up.
void registerDemoComponents();

}  // namespace tests
