// Physics cost at the size of a busy level: a static level of 100 boxes and
// 200 bodies (boxes and spheres), half asleep on the floor and half kept
// falling; and ray casts, as taps and shots make them, against that scene.

#include <benchmark/benchmark.h>

#include "bench/bench_support.h"

#include <cstdint>

#include "engine/log/log.h"
#include "engine/physics/physics.h"
#include "engine/runtime/runtime.h"
#include "engine/scene/world.h"

namespace {

using namespace engine;

constexpr float kStep = 0.02f;

void registerOnce() { bench::registerEverything(); }

// A small fixed-seed generator: the same scene and rays every run.
struct Lcg {
    std::uint32_t state = 12345;
    float next() {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) / 16777216.0f;
    }
    float range(float lo, float hi) { return lo + (hi - lo) * next(); }
};

struct Level {
    World world{WorldSettings{}};
    std::vector<Rigidbody*> falling;
    std::vector<glm::vec3> drops;  // where each falling body starts

    Level() {
        registerOnce();
        auto box = [&](glm::vec3 position, glm::vec3 size) {
            SceneObject* o = world.createObject("Static");
            o->setPosition(position);
            o->addComponent<BoxCollider>()->size = size;
        };
        // 64 floor tiles, 20 pillars and 16 wall pieces.
        for (int x = 0; x < 8; ++x)
            for (int z = 0; z < 8; ++z) box({x * 4.0f - 14, -0.5f, z * 4.0f - 14}, {4, 1, 4});
        for (int i = 0; i < 20; ++i) box({(i % 5) * 6.0f - 12, 1.5f, (i / 5) * 6.0f - 9}, {1, 3, 1});
        for (int i = 0; i < 16; ++i) {
            const float along = (i % 4) * 8.0f - 12;
            const float side = 16.5f;
            if (i < 4) box({along, 1, side}, {8, 2, 1});
            else if (i < 8) box({along, 1, -side}, {8, 2, 1});
            else if (i < 12) box({side, 1, along}, {1, 2, 8});
            else box({-side, 1, along}, {1, 2, 8});
        }
        // 100 bodies resting on the floor, 100 dropped from above; boxes and spheres alternate.
        for (int i = 0; i < 200; ++i) {
            const bool resting = i < 100;
            const int k = i % 100;
            SceneObject* o = world.createObject("Body");
            o->setPosition({(k % 10) * 2.8f - 13 + (resting ? 0 : 1.4f), resting ? 0.5f : 4.0f + (k % 7), (k / 10) * 2.8f - 13});
            if (i % 2) o->addComponent<SphereCollider>()->radius = 0.4f;
            else o->addComponent<BoxCollider>()->size = {0.8f, 0.8f, 0.8f};
            Rigidbody* rb = o->addComponent<Rigidbody>();
            if (!resting) {
                falling.push_back(rb);
                drops.push_back(o->position());
            }
        }
        // Long enough for the resting half to fall asleep.
        for (int i = 0; i < 150; ++i) step();
    }

    void step() { physics(world).fixedStep(world, kStep); }

    // The falling half goes back up, awake, so that it never settles.
    void relift() {
        for (std::size_t i = 0; i < falling.size(); ++i) {
            falling[i]->object().setPosition(drops[i]);
            falling[i]->object().setRotation({1, 0, 0, 0});
            falling[i]->setVelocity({0, 0, 0});
            falling[i]->setAngularVelocity({0, 0, 0});
        }
    }

    int awake() const {
        int n = 0;
        for (const Component* c : world.liveComponents())
            if (auto* rb = dynamic_cast<const Rigidbody*>(c); rb && !rb->isSleeping()) ++n;
        return n;
    }
};

void BM_PhysicsStep(benchmark::State& state) {
    Level level;
    level.relift();
    long steps = 0;
    long awakeTotal = 0;
    for (auto _ : state) {
        if (steps % 100 == 0) level.relift();
        level.step();
        ++steps;
        if (steps % 10 == 0) {
            state.PauseTiming();
            awakeTotal += level.awake();
            state.ResumeTiming();
        }
    }
    state.counters["bodies"] = 200;
    state.counters["static"] = 100;
    state.counters["awake"] = steps >= 10 ? static_cast<double>(awakeTotal) / static_cast<double>(steps / 10) : 0;
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PhysicsStep)->Unit(benchmark::kMicrosecond);

void BM_Raycast(benchmark::State& state) {
    Level level;
    Lcg random;
    std::vector<std::pair<glm::vec3, glm::vec3>> rays;
    // Half straight down from above, half level shots across the room.
    for (int i = 0; i < 1024; ++i) {
        if (i % 2) rays.push_back({{random.range(-15, 15), 20, random.range(-15, 15)}, {0, -1, 0}});
        else rays.push_back({{random.range(-15, 15), 1.7f, -15}, {random.range(-0.5f, 0.5f), random.range(-0.2f, 0.1f), 1}});
    }
    std::size_t i = 0;
    long hits = 0;
    for (auto _ : state) {
        const auto& [origin, direction] = rays[i++ % rays.size()];
        RaycastHit hit;
        hits += raycast(level.world, origin, direction, 100, hit);
        benchmark::DoNotOptimize(hit);
    }
    state.counters["hitRate"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Raycast)->Unit(benchmark::kMicrosecond);

void BM_RaycastAll(benchmark::State& state) {
    Level level;
    Lcg random;
    std::size_t found = 0;
    for (auto _ : state) {
        const glm::vec3 origin{random.range(-15, 15), 1.7f, -15};
        found += raycastAll(level.world, origin, {random.range(-0.5f, 0.5f), 0, 1}, 100).size();
    }
    state.counters["hitsPerRay"] = static_cast<double>(found) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RaycastAll)->Unit(benchmark::kMicrosecond);

}  // namespace
