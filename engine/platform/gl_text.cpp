// The UI's strings as textures (see gl_text.h).
#include "engine/platform/gl_text.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "engine/log/log.h"
#include "engine/platform/gl_resources.h"

namespace engine {

namespace {
// Appended to the data folder as it stands, so the leading slash is the separator.
const char* kGameFont = "/fonts/DejaVuSans.ttf";
const char* kSystemFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
}

// Fonts are closed before TTF_Quit, as SDL_ttf requires, and the textures need the GL context
// still current.
TextCache::~TextCache() {
    for (auto& [key, t] : m_strings) glDeleteTextures(1, &t.texture);
    for (auto& [size, font] : m_fonts) TTF_CloseFont(font);
    if (m_ttfReady) TTF_Quit();
}

void TextCache::start() {
    m_ttfReady = TTF_Init() == 0;
    if (!m_ttfReady) log::error(std::string("text is not drawn: ") + TTF_GetError());
}

void TextCache::useDataFolder(const std::string& dataDir) {
    // Once a font is open the folder stays as it is, so the sizes opened later do not come from a
    // different place than the first.
    if (m_fonts.empty()) m_dataDir = dataDir;
}

// Opens each size once and keeps it until the cache is destroyed. After one failure m_fontMissing
// stops further attempts at new sizes, which keeps the log to one message; sizes already open are
// found before that check and go on working.
TTF_Font* TextCache::font(int pixels) {
    auto it = m_fonts.find(pixels);
    if (it != m_fonts.end()) return it->second;
    if (!m_ttfReady || m_fontMissing) return nullptr;
    const std::string own = m_dataDir + kGameFont;
    TTF_Font* f = m_dataDir.empty() ? nullptr : TTF_OpenFont(own.c_str(), pixels);
    if (!f) f = TTF_OpenFont(kSystemFont, pixels);
    if (!f) {
        m_fontMissing = true;
        log::error("text is not drawn: cannot open the font " + own + " or " + kSystemFont + ": " + TTF_GetError());
        return nullptr;
    }
    m_fonts[pixels] = f;
    return f;
}

// The string as a white texture at its natural size; wrapped to maxWidth when wider.
const TextTexture* TextCache::text(const std::string& s, int pixels, int maxWidth, Text::Align align, std::int64_t frame) {
    TTF_Font* f = font(pixels);
    if (!f) return nullptr;
    int w = 0;
    int h = 0;
    // A line break forces wrapping without measuring. Otherwise the string wraps only if measuring
    // worked and gave more than maxWidth.
    const bool wrap = s.find('\n') != std::string::npos || (TTF_SizeUTF8(f, s.c_str(), &w, &h) == 0 && w > maxWidth);
    const TextKey key{s, pixels, wrap ? std::max(maxWidth, 1) : 0, static_cast<int>(align)};
    auto it = m_strings.find(key);
    if (it == m_strings.end()) {
        const SDL_Color ink{255, 255, 255, 255};
        SDL_Surface* surface = nullptr;
        if (wrap) {
            TTF_SetFontWrappedAlign(f, align == Text::Align::Left     ? TTF_WRAPPED_ALIGN_LEFT
                                       : align == Text::Align::Right ? TTF_WRAPPED_ALIGN_RIGHT
                                                                      : TTF_WRAPPED_ALIGN_CENTER);
            surface = TTF_RenderUTF8_Blended_Wrapped(f, s.c_str(), ink, static_cast<Uint32>(key.wrap));
        } else {
            surface = TTF_RenderUTF8_Blended(f, s.c_str(), ink);
        }
        TextTexture t;
        // On a little-endian machine this format lies in memory as red, green, blue, alpha, the
        // byte order uploadTexture hands to GL.
        SDL_Surface* rgba = surface ? SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ABGR8888, 0) : nullptr;
        if (rgba) {
            Bitmap b;
            b.width = rgba->w;
            b.height = rgba->h;
            b.rgba.resize(static_cast<std::size_t>(b.width) * static_cast<std::size_t>(b.height) * 4);
            const auto* src = static_cast<const std::uint8_t*>(rgba->pixels);
            // Copied row by row because a surface's pitch may be larger than width * 4, while a
            // Bitmap has no gaps between rows.
            for (int y = 0; y < b.height; ++y)
                std::memcpy(&b.rgba[static_cast<std::size_t>(y) * static_cast<std::size_t>(b.width) * 4],
                            src + static_cast<std::ptrdiff_t>(y) * rgba->pitch, static_cast<std::size_t>(b.width) * 4);
            t.texture = uploadTexture(b, Sampling::Clamp);
            t.width = b.width;
            t.height = b.height;
        } else {
            log::warning("cannot draw the text \"" + s + "\": " + TTF_GetError());
        }
        SDL_FreeSurface(rgba);
        SDL_FreeSurface(surface);
        // A failed string is stored too, with texture 0. It is then neither tried nor logged again
        // in each frame that shows it, until dropUnused removes it.
        it = m_strings.emplace(key, t).first;
    }
    // Marking on each request is what keeps a shown string alive. The pointer returned stays good
    // while other strings are added, since map entries do not move.
    it->second.used = frame;
    return it->second.texture ? &it->second : nullptr;
}

void TextCache::dropUnused(std::int64_t frame, int keepFrames) {
    for (auto it = m_strings.begin(); it != m_strings.end();) {
        // With keepFrames 60, a string last used in frame 100 is still kept in frame 160 and goes
        // in frame 161.
        if (frame - it->second.used > keepFrames) {
            glDeleteTextures(1, &it->second.texture);
            it = m_strings.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace engine
