#pragma once
// How much the window's renderer spends on a frame. Medium suits a phone-class
// GPU and is the default; high is for desktop GPUs.

#include <optional>
#include <string>

namespace engine {

/// Low: no shadows, no multisampling. Medium: a 1024-texel shadow map read
/// with one filtered tap, 4x multisampling on a GPU. High: a 2048-texel map
/// read with four filtered taps, trilinear texture filtering, 4x
/// multisampling on a GPU.
enum class RenderQuality { Low, Medium, High };

/// "low", "medium" or "high"; nothing for any other text.
std::optional<RenderQuality> parseRenderQuality(const std::string& text);
/// The word parseRenderQuality reads back.
const char* renderQualityName(RenderQuality quality);

}  // namespace engine
