#pragma once
// Opening a game's page in the app store: the store's own app-details link
// when something on this system handles its scheme, otherwise the same page
// on the store's web site (the "storeWebPage" setting, the id appended).

#include <string>

#include "engine/scene/world.h"

namespace game {

/// The store's app-details link for packageId ("market://details?id=ID").
std::string storeDetailsLink(const std::string& packageId);
/// Opens the store page of packageId through the world's URL handler.
void openStorePage(engine::World& world, const std::string& packageId);
/// Opens the URL held in setting key; a log line says so when it is empty.
void openSettingPage(engine::World& world, const std::string& key);
/// Whether the page behind setting key can be opened: its address is set, or,
/// for "storeWebPage", something here handles the store's own links.
bool pageAvailable(engine::World& world, const std::string& key);
/// Declares the settings that hold pages ("publisherPage", "privacyPolicy",
/// "storeWebPage"), so that only http and https addresses are accepted there.
void declarePageSettings();

}  // namespace game
