#include "engine/audio/limiter.h"

#include <algorithm>
#include <cmath>

namespace engine {

PeakLimiter::PeakLimiter(int rate, int channels)
    : m_channels(std::max(1, channels)),
      m_decay(std::exp(-1.0f / (std::max(1, rate) * kRelease))) {}

float PeakLimiter::curve(float level) {
    if (level <= kThreshold) return level;
    // tanh meets the straight line with the same slope at the threshold and
    // flattens out short of the ceiling.
    constexpr float room = kCeiling - kThreshold;
    return kThreshold + room * std::tanh((level - kThreshold) / room);
}

void PeakLimiter::process(float* samples, int frames) {
    for (int f = 0; f < frames; ++f) {
        float* frame = samples + static_cast<std::ptrdiff_t>(f) * m_channels;
        float peak = 0;
        for (int c = 0; c < m_channels; ++c) {
            if (!std::isfinite(frame[c])) frame[c] = 0;
            peak = std::max(peak, std::abs(frame[c]));
        }
        // The envelope jumps to a new peak at once and falls back slowly, so
        // the gain drops on the sample that needs it and rises without steps.
        m_envelope = std::max(peak, m_envelope * m_decay);
        m_gain = m_envelope > kThreshold ? curve(m_envelope) / m_envelope : 1.0f;
        if (m_gain < 1)
            for (int c = 0; c < m_channels; ++c) frame[c] *= m_gain;
    }
}

}  // namespace engine
