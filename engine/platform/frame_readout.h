#pragma once
// The frame-time readout a window shows in its corner with --show-fps: wall
// time between presented frames, smoothed, its text refreshed four times a second.

#include <cstdio>
#include <string>

namespace engine {

class FrameReadout {
public:
    /// Call once per presented frame with the wall clock in seconds.
    void presented(double now) {
        if (m_lastPresent > 0) {
            const double frame = now - m_lastPresent;
            m_smoothFrame = m_smoothFrame > 0 ? m_smoothFrame * 0.9 + frame * 0.1 : frame;
        }
        m_lastPresent = now;
        if (m_smoothFrame > 0 && now - m_shown >= 0.25) {
            char text[64];
            std::snprintf(text, sizeof text, "%.1f ms  %.0f fps", m_smoothFrame * 1000.0, 1.0 / m_smoothFrame);
            m_text = text;
            m_shown = now;
        }
    }
    /// The readout, "" until a second frame has been presented.
    const std::string& text() const { return m_text; }

private:
    std::string m_text;
    double m_lastPresent = 0;
    double m_smoothFrame = 0;
    double m_shown = 0;
};

}  // namespace engine
