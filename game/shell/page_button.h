#pragma once
// A button that opens an outside page whose address is a setting (the
// publisher's games, the privacy policy, this game's store page). A build
// without the page draws the button dimmed, and a tap says so in a note,
// unless the scene gives the button something to do instead.

#include <string>

#include "engine/scene/component.h"
#include "game/shell/notice.h"

namespace game {

class PageButton : public engine::Component {
public:
    /// The setting that holds the page's address; "storeWebPage" stands for
    /// this game's store page, which a store app on the device opens as well.
    std::string page;
    /// Whether the page can be opened; worked out at start.
    bool available = true;
    /// The id in the string tables of what a tap says when the page cannot be opened.
    std::string noteKey = "notice.unavailable";
    engine::Ref<Notice> notice;
    /// The share of its alpha that a dimmed button and its labels keep.
    float dimmedAlpha = 0.4f;
    /// Called on a tap when the page can be opened (the menu's own operation).
    engine::Event onAvailable;
    /// Called on a tap when it cannot; when bound, the button is not dimmed and no note shows.
    engine::Event onUnavailable;

    static void bind(engine::ClassBuilder<PageButton>& b);
    /// The button's tap: the page, the stand-in, or the click sound and the note.
    void Pressed();
    /// Works out whether the page can be opened and dims the button when nothing answers a tap.
    void onStarted() override;
};

}  // namespace game
