#pragma once
// Breaking text into lines that fit a width, measured with the advances of
// the font the renderer draws every text with (DejaVu Sans). Widths are upper
// bounds of what the renderer draws, so a line made here is never broken
// again when drawn; the layout is the same headless and in a window.

#include <string>
#include <vector>

namespace engine {

/// Width in pixels of one line of UTF-8 text at fontPixels; an upper bound
/// of the drawn width (each glyph's advance rounded up to a whole pixel). The
/// letters of Latin-1, Latin Extended-A and Cyrillic have their own advances;
/// any other glyph counts as an em.
float textWidth(const std::string& line, float fontPixels);
/// Distance in pixels from one line's top to the next at fontPixels.
float lineHeight(float fontPixels);
/// Breaks text into lines no wider than maxWidth pixels at fontPixels: at
/// spaces, at every line break of its own (an empty line stays), and inside a
/// word only when the word alone is too wide. Never returns an empty list for
/// non-empty text; a width below one glyph gives one glyph a line.
std::vector<std::string> wrapText(const std::string& text, float fontPixels, float maxWidth);

}  // namespace engine
