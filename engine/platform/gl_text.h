#pragma once
// The UI's strings as textures: SDL_ttf draws each string once, at each pixel
// size, wrap width and alignment it is shown with, and it is kept while used.

#include <cstdint>
#include <map>
#include <string>
#include <tuple>

#include "engine/platform/gl_loader.h"
#include "engine/ui/ui.h"

struct _TTF_Font;

namespace engine {

/// A string drawn white at its natural size into a texture the cache owns.
struct TextTexture {
    GLuint texture = 0;
    int width = 0;   // pixels
    int height = 0;  // pixels
    std::int64_t used = 0;  // the frame it was last shown in
};

/// Needs the renderer's context current for its whole life.
class TextCache {
public:
    TextCache() = default;
    ~TextCache();
    TextCache(const TextCache&) = delete;
    TextCache& operator=(const TextCache&) = delete;

    /// Starts SDL_ttf; when it cannot start, says so in the log and text()
    /// draws nothing.
    void start();
    /// Draws with the game's own font, DATA/fonts/DejaVuSans.ttf, from the first
    /// string on; without it, with the system's copy. Ignored once a string is drawn.
    void useDataFolder(const std::string& dataDir);
    /// s at pixels tall, wrapped to maxWidth pixels when it holds a line break
    /// or is wider, marked used in frame; null when it cannot be drawn. Valid
    /// until the next dropUnused.
    const TextTexture* text(const std::string& s, int pixels, int maxWidth, Text::Align align, std::int64_t frame);
    /// Frees the strings not shown for more than keepFrames frames before frame.
    void dropUnused(std::int64_t frame, int keepFrames);

private:
    struct TextKey {
        std::string text;
        int pixels;
        int wrap;
        int align;
        bool operator<(const TextKey& o) const {
            return std::tie(pixels, wrap, align, text) < std::tie(o.pixels, o.wrap, o.align, o.text);
        }
    };
    _TTF_Font* font(int pixels);

    std::map<TextKey, TextTexture> m_strings;
    std::map<int, _TTF_Font*> m_fonts;
    std::string m_dataDir;
    bool m_ttfReady = false;
    bool m_fontMissing = false;
};

}  // namespace engine
