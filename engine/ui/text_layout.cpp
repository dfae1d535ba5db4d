#include "engine/ui/text_layout.h"

#include <cmath>
#include <cstdint>

namespace engine {

namespace {

// DejaVu Sans advances of ' ' to '~', in font units of 2048 to the em.
constexpr std::uint16_t kAdvance[95] = {
    651,  821,  942,  1716, 1303, 1946, 1597, 563,  799,  799,  1024, 1716, 651,  739,  651,  690,
    1303, 1303, 1303, 1303, 1303, 1303, 1303, 1303, 1303, 1303, 690,  690,  1716, 1716, 1716, 1087,
    2048, 1401, 1405, 1430, 1577, 1294, 1178, 1587, 1540, 604,  604,  1343, 1141, 1767, 1532, 1612,
    1235, 1612, 1423, 1300, 1251, 1499, 1401, 2025, 1403, 1251, 1403, 799,  690,  799,  1716, 1024,
    1024, 1255, 1300, 1126, 1300, 1260, 721,  1300, 1298, 569,  569,  1186, 569,  1995, 1298, 1253,
    1300, 1300, 842,  1067, 803,  1298, 1212, 1675, 1212, 1212, 1075, 1303, 690,  1303, 1716};
constexpr float kUnitsPerEm = 2048;
// Ascent plus descent of the font: 2384 units.
constexpr float kLineSkip = 2384 / kUnitsPerEm;
// Glyphs outside the table are measured as the widest one, an em.
constexpr float kOtherAdvance = 1;

// The length in bytes of the UTF-8 sequence that starts with lead.
std::size_t sequenceLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 1;  // a stray continuation byte counts as a glyph of its own
}

float glyphWidth(const std::string& s, std::size_t at, float fontPixels) {
    const auto c = static_cast<unsigned char>(s[at]);
    const float em = c >= 32 && c < 127 ? kAdvance[c - 32] / kUnitsPerEm : kOtherAdvance;
    return std::ceil(em * fontPixels);
}

std::size_t nextGlyph(const std::string& s, std::size_t at) {
    const std::size_t n = sequenceLength(static_cast<unsigned char>(s[at]));
    return at + n > s.size() ? s.size() : at + n;
}

// Appends the lines of one paragraph (text without line breaks).
void wrapParagraph(const std::string& p, float fontPixels, float maxWidth, std::vector<std::string>& out) {
    std::string line;
    float lineWidth = 0;
    const float space = glyphWidth(" ", 0, fontPixels);
    const auto flush = [&] {
        out.push_back(line);
        line.clear();
        lineWidth = 0;
    };
    std::size_t i = 0;
    bool any = false;
    while (i < p.size()) {
        if (p[i] == ' ') {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < p.size() && p[end] != ' ') ++end;
        const std::string word = p.substr(i, end - i);
        const float width = textWidth(word, fontPixels);
        if (!line.empty() && lineWidth + space + width <= maxWidth) {
            line += ' ';
            line += word;
            lineWidth += space + width;
        } else {
            if (!line.empty()) flush();
            if (width <= maxWidth) {
                line = word;
                lineWidth = width;
            } else {
                // A word wider than the line is cut between glyphs.
                for (std::size_t g = 0; g < word.size();) {
                    const std::size_t next = nextGlyph(word, g);
                    const float w = glyphWidth(word, g, fontPixels);
                    if (!line.empty() && lineWidth + w > maxWidth) flush();
                    line.append(word, g, next - g);
                    lineWidth += w;
                    g = next;
                }
            }
        }
        any = true;
        i = end;
    }
    if (!line.empty() || !any) out.push_back(line);
}

}  // namespace

float textWidth(const std::string& line, float fontPixels) {
    if (!(fontPixels > 0)) return 0;
    float width = 0;
    for (std::size_t i = 0; i < line.size(); i = nextGlyph(line, i)) width += glyphWidth(line, i, fontPixels);
    return width;
}

float lineHeight(float fontPixels) { return fontPixels > 0 ? std::ceil(kLineSkip * fontPixels) : 0; }

std::vector<std::string> wrapText(const std::string& text, float fontPixels, float maxWidth) {
    std::vector<std::string> lines;
    if (text.empty()) return lines;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find('\n', start);
        std::string paragraph = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!paragraph.empty() && paragraph.back() == '\r') paragraph.pop_back();
        wrapParagraph(paragraph, fontPixels, maxWidth, lines);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

}  // namespace engine
