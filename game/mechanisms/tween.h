#pragma once
// The value tween: animates a float, a 2-vector or a 3-vector along an easing
// curve and hands every value to a scene object by message name. Each running
// tween is an OTween component on its target object; the class-wide list
// holds only live tweens, so a removed object's tweens vanish from it.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/scene/object.h"

namespace game {

enum class EaseType : std::int32_t { Linear = 0, CubicIn = 1, CubicOut = 2, BounceIn = 3, BounceOut = 4, ElasticIn = 5, ElasticOut = 6 };
enum class VariableType : std::int32_t { Float = 0, V3 = 1, V2 = 2 };

/// The names of EaseType in order, as scene files and the console write them.
const std::vector<std::string>& easeTypeNames();

class OTween : public engine::Component {
public:
    /// Starts a tween on obj from startValue to endValue (both floats, both
    /// 2-vectors or both 3-vectors) over duration seconds of real time, after
    /// delaytToStart seconds of game time. The handlers are message names sent
    /// to obj; empty names send nothing. Returns the new tween's identifier.
    static std::string ValueTo(engine::SceneObject& obj, EaseType easeType, const engine::Value& startValue,
                               const engine::Value& endValue, float duration, float delaytToStart,
                               const std::string& startCallBack, const std::string& updateCallBack,
                               const std::string& endCallBack);
    /// Changes the end value of the live tween with that identifier; unknown ones are ignored.
    static void UpdateEndValue(const std::string& tweenId, const engine::Value& endValue);
    /// Removes every live tween whose target is obj, without end messages.
    static void StopTween(engine::SceneObject& obj);
    /// Every live tween, in order of creation. The pointers are valid until the
    /// next frame or the next removal.
    static std::vector<OTween*> tweens();

    /// The easing curves: the value at time t of a curve from start to end over d.
    static float Linear(float t, float start, float end, float d);
    static float CubicIn(float t, float start, float end, float d);
    static float CubicOut(float t, float start, float end, float d);
    static float BounceIn(float t, float start, float end, float d);
    static float BounceOut(float t, float start, float end, float d);
    static float ElasticIn(float t, float start, float end, float d);
    static float ElasticOut(float t, float start, float end, float d);

    std::string id;
    engine::ObjectRef target;
    EaseType easeType = EaseType::Linear;
    float delayToStart = 0;  // seconds of game time
    float duration = 0;      // seconds of real time
    bool isStart = false;
    std::string startCallBack;
    std::string updateCallBack;
    std::string endCallBack;
    float startValue1 = 0, startValue2 = 0, startValue3 = 0;
    float endValue1 = 0, endValue2 = 0, endValue3 = 0;
    float startTime = 0;  // real seconds since start-up when the tween started
    VariableType variableType = VariableType::Float;

    static void bind(engine::ClassBuilder<OTween>& b);

    /// Starts LaunchEase by name.
    void StartEase();
    /// Waits the start delay, then starts the tween and sends the start message.
    engine::Routine LaunchEase();
    /// The eased value of one component at elapsed real time seconds.
    float UpdateTween(float start, float end, float time) const;
    /// Sends the update message with the components the kind uses.
    void SendUpdate(float x, float y, float z);

    void onUpdate() override;
    void onDestroyed() override;
};

/// A GUID in its 36-character lower-case text form, from the system's random source.
std::string newGuid();

}  // namespace game
