#pragma once
// The UI over a world. It sits above the scene (engine/ui provides it): the
// frame hands it the pointer events and has it run the immediate-mode
// passes, and components reach it through World::ui() and World::gui().

#include <functional>
#include <memory>
#include <vector>

#include "engine/input/input.h"

namespace engine {

class World;
class Ui;
class Gui;

class WorldUi {
public:
    virtual ~WorldUi() = default;

    /// The canvases: layout, hit tests and finger dispatch.
    virtual Ui& ui() = 0;
    /// The immediate-mode overlay components draw in onGui.
    virtual Gui& gui() = 0;
    /// Step 2 of the frame, after the input took the frame's raw events: the
    /// canvases route the fingers, then one overlay pass runs per finger down or up.
    virtual void pointerEvents(const std::vector<InputEvent>& events) = 0;
    /// After the systems' update: the overlay's repaint pass.
    virtual void repaint() = 0;
};

/// Makes the UI of a new world; it lives as long as the world.
using WorldUiMaker = std::function<std::unique_ptr<WorldUi>(World& world)>;
/// Sets how every world made afterwards gets its UI; once, at start-up.
void setWorldUiMaker(WorldUiMaker maker);

}  // namespace engine
