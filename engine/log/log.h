#pragma once
// Diagnostic log: one line per message, to stderr or a file, with an
// in-memory capture that tests and the automation console read back.

#include <string>
#include <string_view>
#include <vector>

namespace engine::log {

enum class Level { Info, Warning, Error };

/// Writes one line. Newlines inside the text are kept on that line as spaces.
void write(Level level, std::string_view text);
inline void info(std::string_view text) { write(Level::Info, text); }
inline void warning(std::string_view text) { write(Level::Warning, text); }
inline void error(std::string_view text) { write(Level::Error, text); }

/// Sends lines to the file at path (appending) instead of stderr. Returns false
/// when the file cannot be opened; the log then stays on stderr.
bool toFile(const std::string& path);
/// Stops echoing lines anywhere but the capture (tests keep their output clean).
void setQuiet(bool quiet);

/// Every line written since start-up or the last clear, oldest first, without
/// the level prefix. Capped at a generous size; the oldest lines drop first.
const std::vector<std::string>& lines();
/// True when any captured line contains text.
bool contains(std::string_view text);
void clear();

}  // namespace engine::log
