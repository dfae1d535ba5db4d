/*
 * Plays keyframed clips, read from JSON files, on an object's transforms and its components' float
 * fields. play and crossFade find a clip by name, loading the files on first need, and make it
 * m_current; a fade keeps the former clip in m_previous. onUpdate then advances the clip times and
 * has apply sample the tracks and write the values. Loaded clips are immutable and shared between
 * components through one cache.
 */
#include "engine/animation/animation.h"

#include <algorithm>
#include <map>

#include <nlohmann/json.hpp>

#include "engine/core/data_file.h"
#include "engine/log/log.h"
#include "engine/scene/world.h"

namespace engine {

// loadClip has checked what sample and apply rely on: a track has at least one key, its keys are
// sorted by time, and it names a transform property or else a component and field.
struct Animation::Clip {
    struct Track {
        std::string target;
        std::string property;   // localPosition, localEulerAngles, localScale, or empty for a field
        std::string component;  // for field tracks
        std::string field;
        std::vector<std::pair<float, glm::vec3>> keys;  // fields use x only
    };
    std::string name;
    float length = 0;
    bool loop = false;
    std::vector<Track> tracks;
};

namespace {

using Json = nlohmann::json;

// Clips are cached by full path, so components naming the same file share one copy. A failure is
// logged and returns null but is not cached, so the next request reads the file again.
std::shared_ptr<const Animation::Clip> loadClip(const std::string& dataDir, const std::string& path) {
    static std::map<std::string, std::shared_ptr<const Animation::Clip>> cache;
    const std::string full = dataDir + "/" + path;
    if (auto it = cache.find(full); it != cache.end()) return it->second;
    auto fail = [&](const std::string& why) {
        log::error("animation clip " + full + ": " + why);
        return nullptr;
    };
    std::string text;
    std::string why;
    if (!readDataFile(full, text, why)) return fail("cannot open the file: " + why);
    const Json doc = Json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return fail("not a JSON object");
    auto clip = std::make_shared<Animation::Clip>();
    if (!doc.contains("name") || !doc["name"].is_string() || !doc.contains("length") || !doc["length"].is_number())
        return fail("needs \"name\" and \"length\"");
    clip->name = doc["name"].get<std::string>();
    clip->length = std::max(0.0f, doc["length"].get<float>());
    clip->loop = doc.value("loop", false);
    for (const Json& t : doc.value("tracks", Json::array())) {
        Animation::Clip::Track track;
        track.target = t.value("target", std::string("."));
        track.property = t.value("property", std::string());
        track.component = t.value("component", std::string());
        track.field = t.value("field", std::string());
        // A non-empty property decides the track's kind; component and field then play no part.
        const bool vector = !track.property.empty();
        if (vector && track.property != "localPosition" && track.property != "localEulerAngles" && track.property != "localScale")
            return fail("unknown property \"" + track.property + "\"");
        if (!vector && (track.component.empty() || track.field.empty()))
            return fail("a track animates a \"property\" or a \"component\" \"field\"");
        for (const Json& k : t.value("keys", Json::array())) {
            const std::size_t want = vector ? 4 : 2;
            if (!k.is_array() || k.size() != want) return fail("a key is [time, value" + std::string(vector ? ", value, value]" : "]"));
            for (const Json& n : k)
                if (!n.is_number()) return fail("keys hold numbers");
            glm::vec3 v{k[1].get<float>(), vector ? k[2].get<float>() : 0.0f, vector ? k[3].get<float>() : 0.0f};
            track.keys.push_back({k[0].get<float>(), v});
        }
        if (track.keys.empty()) return fail("a track needs keys");
        std::sort(track.keys.begin(), track.keys.end(), [](auto& a, auto& b) { return a.first < b.first; });
        clip->tracks.push_back(std::move(track));
    }
    cache[full] = clip;
    return clip;
}

// Interpolates linearly between the keys around time, and holds the end keys outside them. With 0
// at 0 s and 10 at 2 s, time 0.5 gives f = 0.25 and the value 2.5.
glm::vec3 sample(const Animation::Clip::Track& track, float time) {
    const auto& keys = track.keys;
    if (time <= keys.front().first) return keys.front().second;
    for (std::size_t i = 1; i < keys.size(); ++i) {
        if (time <= keys[i].first) {
            const float span = keys[i].first - keys[i - 1].first;
            const float f = span > 0 ? (time - keys[i - 1].first) / span : 1.0f;
            return glm::mix(keys[i - 1].second, keys[i].second, f);
        }
    }
    return keys.back().second;
}

}  // namespace

void Animation::bind(ClassBuilder<Animation>& b) {
    b.field("clips", &Animation::clips).field("clip", &Animation::clip).field("playAutomatically", &Animation::playAutomatically)
        .field("speed", &Animation::speed);
}

// Once a clip has loaded, the list is not read again, so later changes to clips have no effect
// here. Where two clips share a name, the first listed wins.
std::shared_ptr<const Animation::Clip> Animation::find(const std::string& name) {
    if (m_loaded.empty())
        for (const AssetRef& ref : clips)
            if (auto c = loadClip(world().dataDir(), ref.path)) m_loaded.push_back(c);
    for (const auto& c : m_loaded)
        if (c->name == name) return c;
    log::error("no animation clip \"" + name + "\" on \"" + object().path() + "\"");
    return nullptr;
}

bool Animation::play(const std::string& name) {
    auto c = find(name);
    if (!c) return false;
    m_current = {c, 0};
    m_previous = {};
    m_fade = m_fadeTime = 0;
    apply(m_current, 1, false);
    return true;
}

bool Animation::crossFade(const std::string& name, float seconds) {
    // With no time to fade over or nothing to fade from, the clip just starts. This also keeps
    // m_fadeTime above zero, which onUpdate divides by.
    if (seconds <= 0 || !m_current.clip) return play(name);
    auto c = find(name);
    if (!c) return false;
    m_previous = m_current;
    m_current = {c, 0};
    m_fadeTime = seconds;
    m_fade = 0;
    return true;
}

void Animation::stop() {
    m_current = {};
    m_previous = {};
    m_fade = m_fadeTime = 0;
}

bool Animation::isPlaying() const {
    return m_current.clip && (m_current.clip->loop || m_current.time < m_current.clip->length);
}

bool Animation::isPlaying(const std::string& name) const { return isPlaying() && m_current.clip->name == name; }

void Animation::onStarted() {
    if (playAutomatically && !clip.empty()) play(clip);
}

void Animation::onUpdate() {
    if (!m_current.clip) return;
    // A negative speed counts as 0. The fade takes the same scaled step: at speed 2, a 0.5 s fade
    // is over after 0.25 s of game time.
    const float dt = world().time().deltaTime * std::max(speed, 0.0f);
    m_current.time += dt;
    if (m_previous.clip) {
        m_previous.time += dt;
        m_fade += dt;
        const float w = std::clamp(m_fade / m_fadeTime, 0.0f, 1.0f);
        // Blending starts from the value the target holds, so the old clip must be written before
        // the new one. A fade 0.1 s into its 0.4 s has w = 0.25.
        apply(m_previous, 1, false);
        apply(m_current, w, true);
        if (w >= 1) m_previous = {};
    } else {
        // This goes on after a clip has ended, so its last keys are rewritten at each update until
        // stop or another clip.
        apply(m_current, 1, false);
    }
}

void Animation::apply(const State& state, float weight, bool blend) {
    const Clip& c = *state.clip;
    // A loop of length 1.2 at time 3 samples 0.6. The length test keeps fmod from dividing by
    // zero.
    const float t = c.loop && c.length > 0 ? std::fmod(state.time, c.length) : std::min(state.time, c.length);
    for (const Clip::Track& track : c.tracks) {
        SceneObject* target = object().findPath(track.target);
        if (!target) continue;
        const glm::vec3 v = sample(track, t);
        if (track.property == "localPosition") {
            target->setLocalPosition(blend ? glm::mix(target->localPosition(), v, weight) : v);
        } else if (track.property == "localScale") {
            target->setLocalScale(blend ? glm::mix(target->localScale(), v, weight) : v);
        } else if (track.property == "localEulerAngles") {
            // Keys are interpolated as angles, so a track from 0 to 360 degrees makes a full turn;
            // quaternions serve only the blend between clips.
            const glm::quat q = eulerToQuat(v);
            target->setLocalRotation(blend ? glm::slerp(target->localRotation(), q, weight) : q);
        } else if (Component* comp = target->component(track.component)) {
            const FieldInfo* f = comp->classInfo().field(track.field);
            // Fields that are missing, read-only or not floats are skipped silently; std::get
            // below would throw on another kind.
            if (!f || f->type.kind != Kind::Float || f->readOnly()) continue;
            const float old = std::get<float>(f->get(*comp).v);
            f->set(*comp, Value(blend ? old + (v.x - old) * weight : v.x));
        }
    }
}

void registerAnimationComponents() {
    ENGINE_REGISTER(Animation);
}

}  // namespace engine
