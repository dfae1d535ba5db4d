#include "game/promotion/cross_promotion.h"

namespace game {

using namespace engine;

void CrossPromotion::bind(ClassBuilder<CrossPromotion>& b) {
    b.operation("showCPIcon", &CrossPromotion::showCPIcon).operation("hideCPIcon", &CrossPromotion::hideCPIcon);
}

void CrossPromotion::onCreated() { claimInstance(this); }
void CrossPromotion::onDestroyed() { releaseInstance(this); }

// The promotion server is wired in by the monetisation work; until then no icon is ever available.
void CrossPromotion::showCPIcon() {}
void CrossPromotion::hideCPIcon() {}

}  // namespace game
