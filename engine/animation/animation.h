#pragma once
// Animation playback: named clips, read from clip files, that animate an
// object's local transform or float fields of its components over game time.
//
//   { "name": "Death", "length": 1.2, "loop": false, "tracks": [
//       { "target": "Body", "property": "localEulerAngles", "keys": [[0, 0, 0, 0], [1.2, 90, 0, 0]] },
//       { "target": ".", "component": "CameraKick", "field": "CameraPitchAmt", "keys": [[0, -4], [0.2, 0]] } ] }
//
// "target" is a path below the animated object ("." itself); properties are
// localPosition, localEulerAngles or localScale (three values a key), or a float
// field (one value a key). Keys are linear; a clip holds its last key when done.

#include <memory>
#include <string>
#include <vector>

#include "engine/scene/component.h"

namespace engine {

class Animation : public Component {
public:
    std::vector<AssetRef> clips;  // clip files under the data folder
    std::string clip;             // the clip played when the component starts, if playAutomatically
    bool playAutomatically = false;
    float speed = 1;              // seconds of clip per second of game time

    static void bind(ClassBuilder<Animation>& b);

    /// Starts the named clip from its beginning; false (logged) for an unknown name.
    bool play(const std::string& name);
    /// Blends from what plays now to the named clip over seconds of game time.
    bool crossFade(const std::string& name, float seconds);
    void stop();
    /// True while a clip runs (a looping clip runs until stopped).
    bool isPlaying() const;
    bool isPlaying(const std::string& name) const;

    void onStarted() override;
    void onUpdate() override;

    struct Clip;

private:
    struct State {
        std::shared_ptr<const Clip> clip;
        float time = 0;
    };
    std::shared_ptr<const Clip> find(const std::string& name);
    void apply(const State& state, float weight, bool blend);

    State m_current;
    State m_previous;  // the clip faded out of
    float m_fade = 0;  // seconds of the running cross-fade, 0 when none
    float m_fadeTime = 0;
    std::vector<std::shared_ptr<const Clip>> m_loaded;
};

/// Registers Animation with the registry; once, at start-up.
void registerAnimationComponents();

}  // namespace engine
