// Each input is read as each of the game's own settings files: the input
// settings (input.json), the game's settings (settings.json) and the level
// manifest (levels.json). Any crash, sanitizer report or escaping exception is
// a finding, and so is a file accepted with what it must not hold: a page
// that is not a web address, a manifest without levels or a level without a
// scene file.

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/input/input.h"
#include "engine/settings/settings.h"
#include "game/game.h"
#include "game/base/level_manifest.h"

namespace {

// Never freed: the exit handler that removes it runs after static objects are gone.
const std::string& scratchDir() {
    static const std::string* const dir = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "bs-settings-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        return new std::string(pattern);
    }();
    static const bool removedAtExit = [] {
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(*dir, ec);
        });
        return true;
    }();
    (void)removedAtExit;
    return *dir;
}

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(text.data(), static_cast<std::streamsize>(text.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool registered = [] {
        game::registerComponents();  // declares the page settings
        return true;
    }();
    (void)registered;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string& dir = scratchDir();

    writeFile(dir + "/input.json", text);
    engine::Input input;
    std::string error;
    input.loadSettings(dir + "/input.json", error);

    if (auto settings = engine::Settings::parse(text, "settings.json", error)) {
        for (const char* page : {"publisherPage", "privacyPolicy", "storeWebPage"}) {
            std::string url = settings->get(page);
            for (char& c : url) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            const bool web = url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
            const bool plain = url.find_first_of(std::string(" \t\r\n\0", 5)) == std::string::npos;
            if (!url.empty() && !(web && plain)) std::abort();
        }
    }

    writeFile(dir + "/levels.json", text);
    std::vector<game::LevelEntry> levels;
    if (game::readLevelManifest(dir, levels, error)) {
        if (levels.empty()) std::abort();
        for (const game::LevelEntry& level : levels)
            if (level.file.empty()) std::abort();
    }
    return 0;
}
