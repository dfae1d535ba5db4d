#pragma once
// The master mix's peak limiter. Below its threshold it passes samples
// untouched; above, a soft knee bends the level towards a ceiling that no
// output sample reaches, however many sounds pile up. It works on the sample
// in hand (no look-ahead, so no added latency) and lets go smoothly.

namespace engine {

class PeakLimiter {
public:
    /// Level, full scale 1, up to which samples pass unchanged.
    static constexpr float kThreshold = 0.7f;
    /// Level, full scale 1, that no output sample reaches (about -0.3 dBFS).
    static constexpr float kCeiling = 0.966f;
    /// Seconds for the gain to recover most of the way (1/e of its reduction) after a peak.
    static constexpr float kRelease = 0.15f;

    /// A limiter for interleaved samples at rate Hz, channels per frame (at least 1).
    PeakLimiter(int rate, int channels);
    /// Limits frames frames of interleaved samples in place, full scale 1;
    /// NaN and infinities become silence.
    void process(float* samples, int frames);
    /// The gain the last frame was given, 0..1.
    float gain() const { return m_gain; }
    /// The output level for a peak of level: the knee curve, below kCeiling.
    static float curve(float level);

private:
    int m_channels;
    float m_decay;  // per-frame factor of the peak envelope's fall
    float m_envelope = 0;
    float m_gain = 1;
};

}  // namespace engine
