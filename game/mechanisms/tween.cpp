/*
 * Runs value tweens as components that report to their target by message name. ValueTo fills a
 * component, lists it and starts LaunchEase, which waits out the delay and sets isStart. From then
 * on onUpdate eases each component from the real time elapsed and passes the result to SendUpdate,
 * until the duration is over and the end value and end message go out. A class-wide list of
 * handles lets the static methods find tweens by identifier or target. Handlers may destroy the
 * tween that calls them, so code after a message must check that it is still alive.
 */
#include "game/mechanisms/tween.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>

#include "engine/log/log.h"
#include "engine/scene/world.h"

namespace game {

using namespace engine;

namespace {

constexpr float kTwoPi = 6.28318530717958647692f;

// Handles, not pointers: a tween removed with its object reads as gone.
std::vector<Ref<OTween>>& registered() {
    static std::vector<Ref<OTween>> list;
    return list;
}

// Callers run this before walking the list, because they use the result of get() without a null
// check.
void dropDead() {
    auto& list = registered();
    list.erase(std::remove_if(list.begin(), list.end(), [](const Ref<OTween>& t) { return !t; }), list.end());
}

// The components of a float, 2-vector or 3-vector; false for any other kind.
bool components(const Value& value, VariableType& kind, float out[3]) {
    if (const auto* f = std::get_if<float>(&value.v)) {
        kind = VariableType::Float;
        out[0] = *f;
    } else if (const auto* v2 = std::get_if<glm::vec2>(&value.v)) {
        kind = VariableType::V2;
        out[0] = v2->x;
        out[1] = v2->y;
    } else if (const auto* v3 = std::get_if<glm::vec3>(&value.v)) {
        kind = VariableType::V3;
        out[0] = v3->x;
        out[1] = v3->y;
        out[2] = v3->z;
    } else {
        return false;
    }
    return true;
}

// Stores the components that value's own kind carries into a, b and c.
void store(const Value& value, float& a, float& b, float& c) {
    VariableType kind;
    // Preloading the current values keeps what the new value lacks: storing the 2-vector (3, 4)
    // over (1, 2, 5) gives (3, 4, 5).
    float x[3] = {a, b, c};
    if (!components(value, kind, x)) return;
    a = x[0];
    if (kind != VariableType::Float) b = x[1];
    if (kind == VariableType::V3) c = x[2];
}

}  // namespace

// The index of a name is the number of its EaseType, so "CubicOut" sits at 2. A new curve needs
// its name at the matching place here and a case in UpdateTween.
const std::vector<std::string>& easeTypeNames() {
    static const std::vector<std::string> names{"Linear", "CubicIn", "CubicOut", "BounceIn", "BounceOut", "ElasticIn", "ElasticOut"};
    return names;
}

std::string newGuid() {
    std::random_device source;
    unsigned char bytes[16];
    for (int i = 0; i < 16; i += 4) {
        const unsigned int word = source();
        // Each 32-bit word fills four bytes, lowest byte first, so four draws fill all sixteen.
        for (int k = 0; k < 4; ++k) bytes[i + k] = static_cast<unsigned char>(word >> (8 * k));
    }
    // The upper half of the byte is replaced and the lower half stays random: 0xab becomes 0x4b.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0f) | 0x40);  // version 4: random
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3f) | 0x80);  // the standard variant
    // 36 characters and the closing zero.
    char text[37];
    std::snprintf(text, sizeof text, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", bytes[0],
                  bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9], bytes[10],
                  bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
    return text;
}

// LaunchEase must be registered under this very name, since StartEase starts it by name. The names
// given for variableType follow the enum's numbers, where V3 comes before V2.
void OTween::bind(ClassBuilder<OTween>& b) {
    b.field("id", &OTween::id)
        .field("target", &OTween::target)
        .field("easeType", &OTween::easeType, easeTypeNames())
        .field("delayToStart", &OTween::delayToStart)
        .field("duration", &OTween::duration)
        .field("isStart", &OTween::isStart)
        .field("startCallBack", &OTween::startCallBack)
        .field("updateCallBack", &OTween::updateCallBack)
        .field("endCallBack", &OTween::endCallBack)
        .field("startValue1", &OTween::startValue1)
        .field("startValue2", &OTween::startValue2)
        .field("startValue3", &OTween::startValue3)
        .field("endValue1", &OTween::endValue1)
        .field("endValue2", &OTween::endValue2)
        .field("endValue3", &OTween::endValue3)
        .field("startTime", &OTween::startTime)
        .field("variableType", &OTween::variableType, {"Float", "V3", "V2"})
        .operation("StartEase", &OTween::StartEase)
        .routine("LaunchEase", &OTween::LaunchEase);
}

// Every field is filled before StartEase, since LaunchEase reads the delay and onUpdate the rest.
// Several tweens may run on one object; each gets its own component and identifier.
std::string OTween::ValueTo(SceneObject& obj, EaseType easeType, const Value& startValue, const Value& endValue,
                            float duration, float delaytToStart, const std::string& startCallBack,
                            const std::string& updateCallBack, const std::string& endCallBack) {
    auto* tween = obj.addComponent<OTween>();
    tween->target = &obj;
    tween->easeType = easeType;
    tween->delayToStart = delaytToStart;
    tween->duration = duration;
    tween->startCallBack = startCallBack;
    tween->updateCallBack = updateCallBack;
    tween->endCallBack = endCallBack;
    tween->isStart = false;
    tween->id = newGuid();
    float start[3] = {0, 0, 0};
    VariableType kind = VariableType::Float;
    if (components(startValue, kind, start)) {
        tween->variableType = kind;
        tween->startValue1 = start[0];
        tween->startValue2 = start[1];
        tween->startValue3 = start[2];
        // Only the components that the end value carries are written. A 3-vector start with a
        // float end sets endValue1 and leaves the other two at 0; the tween still runs, after the
        // warning below.
        store(endValue, tween->endValue1, tween->endValue2, tween->endValue3);
        VariableType endKind = kind;
        float ignored[3];
        if (!components(endValue, endKind, ignored) || endKind != kind)
            log::warning("OTween on \"" + obj.path() + "\": the end value is not of the start value's kind");
    }
    registered().push_back(tween);
    tween->StartEase();
    return tween->id;
}

// The curve is not restarted. Each frame is computed afresh from the start value, so a linear
// tween from 0 to 10 that stands at 5 halfway moves to 10 when its end becomes 20.
void OTween::UpdateEndValue(const std::string& tweenId, const Value& endValue) {
    dropDead();
    for (const Ref<OTween>& ref : registered()) {
        OTween* tween = ref.get();
        if (tween->id != tweenId) continue;
        store(endValue, tween->endValue1, tween->endValue2, tween->endValue3);
        return;
    }
}

void OTween::StopTween(SceneObject& obj) {
    // tweens() returns a copy, so onDestroyed can erase entries from the shared list without
    // upsetting this loop.
    for (OTween* tween : tweens()) {
        // Removing the component stops its routines too.
        if (tween->target.get() == &obj) tween->world().destroyComponent(tween);
    }
    dropDead();
}

std::vector<OTween*> OTween::tweens() {
    dropDead();
    std::vector<OTween*> out;
    for (const Ref<OTween>& ref : registered()) out.push_back(ref.get());
    return out;
}

void OTween::StartEase() { startRoutine("LaunchEase"); }

// Until the delay is over isStart stays false and onUpdate does nothing. The clock is read after
// the wait, so the delay takes nothing from the duration. The start message goes last because its
// handler may stop this tween, and no member is touched after it.
Routine OTween::LaunchEase() {
    co_await waitSeconds(delayToStart);
    isStart = true;
    startTime = static_cast<float>(world().time().realtimeSinceStartup);
    if (SceneObject* to = target.get(); to && !startCallBack.empty()) to->sendMessage(startCallBack);
}

void OTween::onUpdate() {
    if (!isStart) return;
    // Real time: a tween runs on while the game is paused.
    const float elapsed = static_cast<float>(world().time().realtimeSinceStartup) - startTime;
    // With a duration of 0 this fails at once, so no eased value is sent and the tween goes
    // straight to its end value.
    if (elapsed < duration) {
        // The count cannot be read from the enum's number, because V3 is 1 and V2 is 2.
        const int used = variableType == VariableType::Float ? 1 : variableType == VariableType::V2 ? 2 : 3;
        const float x = UpdateTween(startValue1, endValue1, elapsed);
        const float y = used >= 2 ? UpdateTween(startValue2, endValue2, elapsed) : 0.0f;
        const float z = used >= 3 ? UpdateTween(startValue3, endValue3, elapsed) : 0.0f;
        SendUpdate(x, y, z);
        return;
    }
    // Copied to a local because the messages below may destroy this component, after which its
    // members must not be read.
    const Handle self = handle();
    // The stored end value is sent as it stands rather than eased, so the last update is exact
    // whatever the curve's rounding or the frame's timing.
    SendUpdate(endValue1, endValue2, endValue3);
    if (!componentTable().get(self) || endCallBack.empty()) return;  // a handler may have stopped it
    // The target is looked up again, since the update handler may have removed that object.
    if (SceneObject* to = target.get()) to->sendMessage(endCallBack);
    // The end handler may have called StopTween, so liveness is tested once more to avoid
    // destroying the component twice.
    if (componentTable().get(self)) world().destroyComponent(this);
}

// Entries are matched by handle, which works whether or not the reference still resolves during
// destruction.
void OTween::onDestroyed() {
    auto& list = registered();
    const Handle self = handle();
    list.erase(std::remove_if(list.begin(), list.end(), [&](const Ref<OTween>& t) { return t.handle() == self; }), list.end());
}

// The message argument has the type of the start value, so a handler for a 2-vector tween receives
// a glm::vec2 and z is dropped.
void OTween::SendUpdate(float x, float y, float z) {
    SceneObject* to = target.get();
    if (!to || updateCallBack.empty()) return;
    switch (variableType) {
        case VariableType::Float: to->sendMessage(updateCallBack, Value(x)); break;
        case VariableType::V2: to->sendMessage(updateCallBack, Value(glm::vec2(x, y))); break;
        case VariableType::V3: to->sendMessage(updateCallBack, Value(glm::vec3(x, y, z))); break;
    }
}

// Eases one component; the caller runs it once for each component in use, with the same time. A
// number outside the enum gives 0.
float OTween::UpdateTween(float start, float end, float time) const {
    switch (easeType) {
        case EaseType::Linear: return Linear(time, start, end, duration);
        case EaseType::CubicIn: return CubicIn(time, start, end, duration);
        case EaseType::CubicOut: return CubicOut(time, start, end, duration);
        case EaseType::BounceIn: return BounceIn(time, start, end, duration);
        case EaseType::BounceOut: return BounceOut(time, start, end, duration);
        case EaseType::ElasticIn: return ElasticIn(time, start, end, duration);
        case EaseType::ElasticOut: return ElasticOut(time, start, end, duration);
    }
    return 0;
}

// A curve of no length is already at its end.

float OTween::Linear(float t, float start, float end, float d) {
    if (!(d > 0)) return end;
    return (end - start) * t / d + start;
}

// Starts slowly: halfway from 0 to 10 the value is 10 * 0.125 = 1.25.
float OTween::CubicIn(float t, float start, float end, float d) {
    if (!(d > 0)) return end;
    const float u = t / d;
    return (end - start) * u * u * u + start;
}

// Here u runs from -1 to 0, which makes the curve start fast: halfway from 0 to 10 it gives 10 *
// (1 - 0.125) = 8.75.
float OTween::CubicOut(float t, float start, float end, float d) {
    if (!(d > 0)) return end;
    const float u = t / d - 1;
    return (end - start) * (u * u * u + 1) + start;
}

// Four parabolas joined end to end, each shifted to its own low point. Halfway from 0 to 10, u is
// 0.5 and falls in the second: 0.5 - 1.5 / 2.75 is about -0.045, its square times 7.5625 is
// 0.015625, and adding 0.75 gives 7.65625.
float OTween::BounceOut(float t, float start, float end, float d) {
    if (!(d > 0)) return end;
    const float c = end - start;
    float u = t / d;
    if (u < 1 / 2.75f) return c * (7.5625f * u * u) + start;
    if (u < 2 / 2.75f) {
        u -= 1.5f / 2.75f;
        return c * (7.5625f * u * u + 0.75f) + start;
    }
    if (u < 2.5f / 2.75f) {
        u -= 2.25f / 2.75f;
        return c * (7.5625f * u * u + 0.9375f) + start;
    }
    u -= 2.625f / 2.75f;
    return c * (7.5625f * u * u + 0.984375f) + start;
}

float OTween::BounceIn(float t, float start, float end, float d) {
    if (!(d > 0)) return end;
    const float c = end - start;
    // BounceOut run backwards and turned upside down: halfway from 0 to 10 this is 10 - 7.65625 =
    // 2.34375. It is called with start 0, so the real start is added once, here.
    return c - BounceOut(d - t, 0, c, d) + start;
}

float OTween::ElasticIn(float t, float start, float end, float d) {
    const float c = end - start;
    // At t = 0 the formula still leaves a swing of up to c / 1024, so the exact start is returned
    // instead.
    if (t == 0) return start;
    if (!(d > 0) || t / d == 1) return start + c;
    const float p = 0.3f * d;
    const float s = p / 4;
    const float u = t / d - 1;
    // The swing grows towards the end and leaves the range on its way: halfway from 0 to 10 the
    // factors are 2^-5 and sin = 0.5, giving -0.15625. Handlers must accept values outside start
    // and end.
    return -c * std::pow(2.0f, 10 * u) * std::sin((u * d - s) * kTwoPi / p) + start;
}

float OTween::ElasticOut(float t, float start, float end, float d) {
    const float c = end - start;
    if (t == 0) return start;
    // The swing has not quite died out at t = d, so the exact end is returned.
    if (!(d > 0) || t / d == 1) return start + c;
    const float p = 0.3f * d;
    const float s = p / 4;
    const float u = t / d;
    // A decaying swing around the end value, which it overshoots: halfway from 0 to 10 it gives
    // 10.15625.
    return c * std::pow(2.0f, -10 * u) * std::sin((u * d - s) * kTwoPi / p) + c + start;
}

}  // namespace game
