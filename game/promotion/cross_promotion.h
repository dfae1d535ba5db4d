#pragma once
// The cross-promotion client: an icon of another game, fetched from the
// promotion server, that opens its store page. Lives across scene loads as a
// single instance on the object "CrossPromotion".

#include "engine/scene/scene.h"

namespace game {

class CrossPromotion : public engine::Component, public engine::SingleInstance<CrossPromotion> {
public:
    static void bind(engine::ClassBuilder<CrossPromotion>& b);

    void onCreated() override;
    void onDestroyed() override;

    /// Shows the icon's container when an icon is available; otherwise nothing.
    void showCPIcon();
    /// Hides the icon's container, whatever the state.
    void hideCPIcon();
};

}  // namespace game
