#pragma once
// Reading the game's data files: only regular files are opened (a FIFO or a
// device in a file's place would block or never end), and never more than a
// stated number of bytes is read.

#include <cstddef>
#include <string>

namespace engine {

/// The most any one JSON data file (scene, template, settings, manifest) may hold.
constexpr std::size_t kMaxDataFileBytes = 16u << 20;

/// Reads the whole of the regular file at path into text, at most maxBytes.
/// False when it is missing, not a regular file, unreadable or larger than
/// maxBytes, with the reason in error ("not a regular file", the system's
/// "No such file or directory", ...) but not the path, which the caller names
/// in its own words; text is then left untouched.
bool readDataFile(const std::string& path, std::string& text, std::string& error,
                  std::size_t maxBytes = kMaxDataFileBytes);

}  // namespace engine
