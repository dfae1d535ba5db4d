#pragma once
// How the menus reach the long-lived services. Each lookup follows the way
// the menus name the service (by type, or by its object's name); a service
// that is missing makes the call do nothing and is logged once per scene and call.

#include <string>

#include "engine/scene/world.h"

namespace game {

class AdsInappManager;
class CrossPromotion;
class MusicManager;
class SoundManager;
class PopUpManager;

/// The one live ad manager, or nullptr (logged once per scene, naming call).
AdsInappManager* adManager(engine::World& world, const char* call);
/// The one live cross-promotion client, or nullptr (logged once per scene).
CrossPromotion* crossPromotionByType(engine::World& world, const char* call);
/// The cross-promotion client on the object "CrossPromotion", or nullptr (logged once per scene).
CrossPromotion* crossPromotionByName(engine::World& world, const char* call);
/// The music manager on "MusicManager", or nullptr (logged once per scene).
MusicManager* musicManager(engine::World& world, const char* call);
/// The pop-up service on "PopupCanvas", or nullptr (logged once per scene).
PopUpManager* popUps(engine::World& world, const char* call);
/// The click sound: playSound on the SoundManager of "SoundManager".
void clickSound(engine::World& world);

}  // namespace game
