/*
 * Converts render quality levels to and from their lowercase words.
 */
#include "engine/render/quality.h"

namespace engine {

// The match is exact: "High" gives nothing.
std::optional<RenderQuality> parseRenderQuality(const std::string& text) {
    if (text == "low") return RenderQuality::Low;
    if (text == "medium") return RenderQuality::Medium;
    if (text == "high") return RenderQuality::High;
    return std::nullopt;
}

const char* renderQualityName(RenderQuality quality) {
    switch (quality) {
        case RenderQuality::Low: return "low";
        case RenderQuality::Medium: return "medium";
        case RenderQuality::High: return "high";
    }
    // Reached only by a value outside the enum, such as a cast integer.
    return "medium";
}

}  // namespace engine
