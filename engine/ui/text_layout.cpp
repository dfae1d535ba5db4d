/*
 * Measures UTF-8 text from tables of glyph advances and breaks it into lines. wrapText splits the
 * text at line breaks and hands each paragraph to wrapParagraph, which fills lines word by word
 * with widths from textWidth and cuts an overlong word glyph by glyph. Both ways of measuring go
 * through glyphWidth, which rounds up to whole pixels, so a line's width is the plain sum of its
 * glyphs. Sizes and widths are pixels, and the functions keep no state between calls.
 */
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
// And of the letters of the languages the game speaks: U+00A0 to U+017F (Latin-1
// and Latin Extended-A), U+0400 to U+045F (Cyrillic), U+2010 to U+2027 (dashes,
// quotation marks, the ellipsis).
constexpr std::uint16_t kLatinAdvance[224] = {
    651, 821, 1303, 1303, 1303, 1303, 690, 1024, 1024, 2048, 965, 1253, 1716, 739, 2048, 1024,
    1024, 1716, 821, 821, 1024, 1303, 1303, 651, 1024, 821, 965, 1253, 1985, 1985, 1985, 1087,
    1401, 1401, 1401, 1401, 1401, 1401, 1995, 1430, 1294, 1294, 1294, 1294, 604, 604, 604, 604,
    1587, 1532, 1612, 1612, 1612, 1612, 1612, 1716, 1612, 1499, 1499, 1499, 1499, 1251, 1239, 1290,
    1255, 1255, 1255, 1255, 1255, 1255, 2011, 1126, 1260, 1260, 1260, 1260, 569, 569, 569, 569,
    1253, 1298, 1253, 1253, 1253, 1253, 1253, 1716, 1253, 1298, 1298, 1298, 1298, 1212, 1300, 1212,
    1401, 1255, 1401, 1255, 1401, 1255, 1430, 1126, 1430, 1126, 1430, 1126, 1430, 1126, 1577, 1300,
    1587, 1300, 1294, 1260, 1294, 1260, 1294, 1260, 1294, 1260, 1294, 1260, 1587, 1300, 1587, 1300,
    1587, 1300, 1587, 1300, 1540, 1298, 1876, 1423, 604, 569, 604, 569, 604, 569, 604, 569,
    604, 569, 1208, 1138, 604, 569, 1343, 1186, 1186, 1141, 569, 1141, 569, 1141, 768, 1141,
    700, 1151, 582, 1532, 1298, 1532, 1298, 1532, 1298, 1666, 1532, 1298, 1612, 1253, 1612, 1253,
    1612, 1253, 2191, 2095, 1423, 842, 1423, 842, 1423, 842, 1300, 1067, 1300, 1067, 1300, 1067,
    1300, 1067, 1251, 803, 1251, 803, 1251, 803, 1499, 1298, 1499, 1298, 1499, 1298, 1499, 1298,
    1499, 1298, 1499, 1298, 2025, 1675, 1251, 1212, 1251, 1403, 1075, 1403, 1075, 1403, 1075, 721};
constexpr std::uint16_t kCyrillicAdvance[96] = {
    1294, 1294, 1610, 1249, 1430, 1300, 604, 604, 604, 2240, 2140, 1610, 1454, 1532, 1248, 1540,
    1401, 1405, 1405, 1249, 1600, 1294, 2206, 1313, 1532, 1532, 1454, 1540, 1767, 1540, 1612, 1540,
    1235, 1430, 1251, 1248, 1763, 1403, 1590, 1404, 2190, 2240, 1705, 1807, 1405, 1430, 2211, 1423,
    1255, 1263, 1207, 1076, 1416, 1260, 1845, 1089, 1331, 1331, 1237, 1309, 1545, 1339, 1253, 1339,
    1300, 1126, 1193, 1212, 1751, 1212, 1394, 1210, 1874, 1929, 1447, 1617, 1207, 1124, 1724, 1232,
    1260, 1260, 1280, 1076, 1124, 1067, 569, 569, 569, 1848, 1840, 1335, 1237, 1331, 1212, 1339};
constexpr std::uint16_t kPunctuationAdvance[24] = {
    739, 739, 1303, 1024, 2048, 2048, 1024, 1024, 651, 651, 651, 651, 1061, 1061, 1061, 1061,
    1024, 1024, 1208, 1208, 685, 1367, 2048, 651};
constexpr std::uint16_t kStarAdvance = 1836;  // U+2605, the stars' count
constexpr float kUnitsPerEm = 2048;
// Ascent plus descent of the font: 2384 units.
constexpr float kLineSkip = 2384 / kUnitsPerEm;
// Glyphs outside the table are measured as the widest one, an em.
constexpr float kOtherAdvance = 1;

// The length in bytes of the UTF-8 sequence that starts with lead.
std::size_t sequenceLength(unsigned char lead) {
    // The high bits of the lead byte give the length: 0xE2 is 1110 0010 in binary, so three bytes.
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 1;  // a stray continuation byte counts as a glyph of its own
}

// The code point of the UTF-8 sequence at at; 0 for one that is cut short or stray.
char32_t codePoint(const std::string& s, std::size_t at) {
    const auto lead = static_cast<unsigned char>(s[at]);
    const std::size_t n = sequenceLength(lead);
    if (n == 1) return lead < 0x80 ? lead : 0;
    // Cut short by the end of the string; reading on would pass its end.
    if (at + n > s.size()) return 0;
    // The shift leaves the lead's payload bits: 5 for two bytes, 4 for three, 3 for four. Bytes C3
    // A9 give 3, then 3 * 64 + 0x29 = 0xE9.
    char32_t c = lead & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(s[at + k]) & 0x3F);
    return c;
}

float glyphWidth(const std::string& s, std::size_t at, float fontPixels) {
    const char32_t c = codePoint(s, at);
    float em = kOtherAdvance;
    // Each range must match its table's length, as the code point less the range's start is the
    // index. 'A' is 65, entry 33, 1401 units: 13.7 pixels at size 20, rounded up to 14. Control
    // characters, tabs among them, and the 0 of a broken sequence keep the full em.
    if (c >= 32 && c < 127) em = kAdvance[c - 32] / kUnitsPerEm;
    else if (c >= 0xA0 && c <= 0x17F) em = kLatinAdvance[c - 0xA0] / kUnitsPerEm;
    else if (c >= 0x400 && c <= 0x45F) em = kCyrillicAdvance[c - 0x400] / kUnitsPerEm;
    else if (c >= 0x2010 && c <= 0x2027) em = kPunctuationAdvance[c - 0x2010] / kUnitsPerEm;
    else if (c == 0x2605) em = kStarAdvance / kUnitsPerEm;
    return std::ceil(em * fontPixels);
}

std::size_t nextGlyph(const std::string& s, std::size_t at) {
    const std::size_t n = sequenceLength(static_cast<unsigned char>(s[at]));
    // At least one byte further on, and never beyond the end, so loops stepping by it finish even
    // on broken UTF-8.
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
        // Spaces are dropped here and one is put back between words joined on a line, so runs
        // shrink to one and leading or trailing spaces vanish.
        if (p[i] == ' ') {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < p.size() && p[end] != ' ') ++end;
        const std::string word = p.substr(i, end - i);
        const float width = textWidth(word, fontPixels);
        // With maxWidth 100, lineWidth 60 and a space of 7, a word of 33 still fits and one of 34
        // starts a new line.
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
                    // The first glyph of a line is taken whatever its width, so a very narrow
                    // maxWidth yields no empty lines. The word's tail stays in line with its
                    // width, and the next word may join it.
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
    // The last line is still pending here. A paragraph that is empty or only spaces has met no
    // word, and gives one empty line so that blank lines survive.
    if (!line.empty() || !any) out.push_back(line);
}

}  // namespace

float textWidth(const std::string& line, float fontPixels) {
    // Written as a negation so that NaN gives 0 as well.
    if (!(fontPixels > 0)) return 0;
    float width = 0;
    for (std::size_t i = 0; i < line.size(); i = nextGlyph(line, i)) width += glyphWidth(line, i, fontPixels);
    return width;
}

// Size 20 gives 23.28, rounded up to 24.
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
        // May equal the text's size when it ends in a line break; substr then returns an empty
        // paragraph, so "a\n" gives two lines, "a" and an empty one.
        start = end + 1;
    }
    return lines;
}

}  // namespace engine
