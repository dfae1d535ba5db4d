#include "game/promotion/store_link.h"

#include "engine/log/log.h"
#include "engine/settings/settings.h"
#include "engine/web/web.h"

namespace game {

using namespace engine;

std::string storeDetailsLink(const std::string& packageId) { return "market://details?id=" + percentEncode(packageId); }

void openStorePage(World& world, const std::string& packageId) {
    UrlOpener& opener = web(world).opener();
    // Asked first, because the market link is of use just where something handles that scheme.
    if (opener.hasHandler("market")) {
        opener.open(storeDetailsLink(packageId));
        return;
    }
    const std::string base = settings(world).get("storeWebPage");
    if (base.empty()) {
        log::warning("no app store here and no storeWebPage setting: cannot open the page of " + packageId);
        return;
    }
    // The id is appended with no separator, so the setting must end exactly where the id belongs,
    // for instance in "id=".
    opener.open(base + percentEncode(packageId));
}

void openSettingPage(World& world, const std::string& key) {
    const std::string url = settings(world).get(key);
    if (url.empty()) {
        log::warning("the setting " + key + " is empty: no page to open");
        return;
    }
    web(world).opener().open(url);
}

bool pageAvailable(World& world, const std::string& key) {
    if (key == "storeWebPage" && web(world).opener().hasHandler("market")) return true;
    return !settings(world).get(key).empty();
}

void declarePageSettings() {
    for (const char* key : {"publisherPage", "privacyPolicy", "storeWebPage"}) Settings::declarePage(key);
}

}  // namespace game
