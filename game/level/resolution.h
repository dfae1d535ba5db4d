#pragma once
// The 3D scene's resolution in a level. A fixed setting applies as it is. Auto
// tries the full resolution, three quarters and a half for a third each of
// frames 60 to 180 after the level's first frame, and keeps for the rest of the
// level the largest whose median frame took at most 16.7 ms; when none did,
// the one whose median frame was shortest. The frame time is the unscaled time between frames, so a run on a
// fixed frame step always picks the same.

#include <array>
#include <vector>

#include "engine/scene/component.h"
#include "game/base/player_settings.h"

namespace game {

class ResolutionPicker : public engine::Component {
public:
    /// The scales auto tries, largest first, and the frames it tries each for.
    static constexpr std::array<float, 3> kTrials{1.0f, 0.75f, 0.5f};
    static constexpr int kFirstTrialFrame = 60;
    static constexpr int kTrialFrames = 40;
    /// The frame time auto keeps a scale within, in seconds: a 60 Hz screen's frame.
    static constexpr float kFrameBudget = 0.0167f;

    static void bind(engine::ClassBuilder<ResolutionPicker>& b);

    /// The scale the scene is drawn at now, 0.5..1.
    float scale() const { return m_scale; }
    /// True once auto has picked, or from the start with a fixed setting.
    bool decided() const { return m_decided; }
    /// The median frame time, in milliseconds, that auto met at each of kTrials; 0 before it is measured.
    float medianMs(std::size_t trial) const { return trial < m_medians.size() ? m_medians[trial] : 0; }

    void onStarted() override;
    void onUpdate() override;
    /// Away from the level the scene is drawn at full resolution again.
    void onDestroyed() override;

private:
    void apply(float scale);
    void decide();
    ResolutionScale m_setting = kDefaultResolution;
    float m_scale = 1;
    bool m_decided = false;
    int m_frame = -1;           // frames since the level's first, which is 0
    std::array<std::vector<float>, kTrials.size()> m_samples;
    std::array<float, kTrials.size()> m_medians{};
};

}  // namespace game
