// Test entry point: registers every component class once, keeps the log quiet.

#include <gtest/gtest.h>

#include "engine/log/log.h"
#include "engine/modules/modules.h"
#include "game/game.h"
#include "tests/support.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    engine::log::setQuiet(true);
    engine::registerEngineComponents();
    game::registerComponents();
    tests::registerTestComponents();
    return RUN_ALL_TESTS();
}
