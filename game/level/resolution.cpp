/*
 * Sets the scale a level's 3D scene is drawn at, either straight from the player's setting or by
 * timing frames at each trial scale. onUpdate counts frames, files their times into m_samples and
 * sets the scale for the next frame; decide() turns the samples into medians and one final scale.
 * Changes during the level go through apply(), which keeps m_scale in step with what setSceneScale
 * was given.
 */
#include "game/level/resolution.h"

#include <algorithm>
#include <cstdio>

#include "engine/log/log.h"
#include "engine/prefs/prefs.h"
#include "engine/render/scene_scale.h"

namespace game {

using namespace engine;

void ResolutionPicker::bind(ClassBuilder<ResolutionPicker>& b) {
    b.readOnly("scale", [](const ResolutionPicker& r) { return r.scale(); })
        .readOnly("decided", [](const ResolutionPicker& r) { return r.decided(); })
        .readOnly("medianFullMs", [](const ResolutionPicker& r) { return r.medianMs(0); })
        .readOnly("medianThreeQuartersMs", [](const ResolutionPicker& r) { return r.medianMs(1); })
        .readOnly("medianHalfMs", [](const ResolutionPicker& r) { return r.medianMs(2); });
}

void ResolutionPicker::onStarted() {
    m_setting = world().hasPrefs() ? PlayerSettings::load(world().prefs()).resolution : kDefaultResolution;
    m_decided = m_setting != ResolutionScale::Auto;
    apply(resolutionFactor(m_setting));
}

void ResolutionPicker::onUpdate() {
    ++m_frame;
    // The settings panel may change the setting mid-level: a fixed one applies
    // at once, and auto starts its trial over from this frame.
    const ResolutionScale setting = world().hasPrefs() ? PlayerSettings::load(world().prefs()).resolution : m_setting;
    if (setting != m_setting) {
        m_setting = setting;
        m_decided = setting != ResolutionScale::Auto;
        m_frame = 0;
        // Samples left from an earlier trial would otherwise be mixed into the new medians.
        for (auto& s : m_samples) s.clear();
        m_medians = {};
        apply(resolutionFactor(setting));
    }
    if (m_decided) return;
    // This frame's time is how long the frame before it took, at the scale that one drew at.
    const int first = kFirstTrialFrame;
    // Filing comes before the apply() below: frame 100 still counts for trial 0, (100 - 60 - 1) /
    // 40 = 0, though the same update then switches to trial 1, (100 - 60) / 40 = 1. Frame 60 is
    // left out, as its time belongs to the scale before the trials.
    if (m_frame > first && m_frame <= first + kTrialFrames * static_cast<int>(kTrials.size())) {
        const auto trial = static_cast<std::size_t>((m_frame - first - 1) / kTrialFrames);
        m_samples[trial].push_back(world().time().unscaledDeltaTime);
    }
    if (m_frame >= first + kTrialFrames * static_cast<int>(kTrials.size())) {
        decide();
        return;
    }
    if (m_frame >= first) apply(kTrials[static_cast<std::size_t>((m_frame - first) / kTrialFrames)]);
}

void ResolutionPicker::decide() {
    float picked = kTrials.back();
    bool found = false;
    float fastest = 0;
    for (std::size_t i = 0; i < kTrials.size(); ++i) {
        std::vector<float>& s = m_samples[i];
        if (s.empty()) continue;
        // Only the middle element needs its sorted place; 40 samples give index 20, the upper of
        // the two middle ones.
        std::nth_element(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(s.size() / 2), s.end());
        const float median = s[s.size() / 2];
        m_medians[i] = median * 1000;
        // The first fit wins, but the loop goes on to fill m_medians for the log. Medians of 20,
        // 15 and 12 ms keep 0.75.
        if (!found && median <= kFrameBudget) {
            picked = kTrials[i];
            found = true;
        }
        // When none fits, the fastest: a smaller scene is not always a faster frame.
        if (!found && (fastest == 0 || median < fastest)) {
            fastest = median;
            picked = kTrials[i];
        }
    }
    m_decided = true;
    apply(picked);
    char line[160];
    std::snprintf(line, sizeof line, "resolution: auto keeps %d%% (median frames %.1f, %.1f and %.1f ms at 100%%, 75%% and 50%%)",
                  static_cast<int>(picked * 100 + 0.5f), m_medians[0], m_medians[1], m_medians[2]);
    log::info(line);
}

void ResolutionPicker::apply(float scale) {
    m_scale = scale;
    setSceneScale(world(), scale);
}

void ResolutionPicker::onDestroyed() { setSceneScale(world(), 1); }

}  // namespace game
