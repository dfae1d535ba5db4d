#pragma once
// The cross-promotion client: an icon of another game, fetched from the
// promotion server, that opens its store page. Lives across scene loads as a
// single instance on the object "CrossPromotion".
//
// With testingMode set, or without the "promotionServer" and "pingTarget"
// settings, the client stays idle and makes no network traffic at all.

#include <memory>
#include <string>

#include "engine/scene/single_instance.h"
#include "engine/ui/ui.h"

namespace engine {
class WebRequest;
}

namespace game {

class CrossPromotion : public engine::Component, public engine::SingleInstance<CrossPromotion> {
public:
    bool imageFetched = false;        // a request for an icon has been started
    bool connectedToNetwork = false;  // the reachability check succeeded
    bool imageAvailable = false;      // an icon has arrived and is in place
    engine::Ref<engine::Image> cpImage;
    engine::ObjectRef cpImageContainer;  // what is shown, hidden and pulsed
    bool scaleDirection = false;         // true grows, false shrinks
    engine::Ref<engine::Image> interstitialIcon;
    engine::Ref<engine::Image> interstitialBG;
    engine::Ref<engine::Image> downloadButton;
    engine::Ref<engine::Image> cancelButton;
    std::string gameId;  // package identifier of the promoted game
    bool testingMode = true;
    // The values of the last user-data report.
    std::string date, gameName, deviceId, deviceModel, osVersion, language;

    static void bind(engine::ClassBuilder<CrossPromotion>& b);

    void onCreated() override;
    void onStarted() override;
    void onUpdate() override;
    void onDestroyed() override;

    /// Shows the icon's container when an icon is available; otherwise nothing.
    void showCPIcon();
    /// Hides the icon's container, whatever the state.
    void hideCPIcon();
    /// Shows the full-screen promotion panel when an icon is available.
    void showCPInterstatial();
    void hideCPInterstitial();
    /// Hides the panel and opens the promoted game's store page.
    void buttonClicked();
    /// Sends the device data to the data-collection server ("dataServer").
    void getUserData();
    void fetchGameId();
    void fetchImage();
    /// Connects the panel's download and cancel buttons.
    void CreateOnClickFunctions();
    /// One shrinking step of the pulse; turns to growing at 0.85.
    float SizeUp(float scale);
    /// One growing step of the pulse; turns to shrinking at 1.0.
    float SizeDown(float scale);

    /// Timed routines: the identifier file at url, the icon at url, the reachability check.
    engine::Routine getTextData(std::string url);
    engine::Routine getImageData(std::string url);
    engine::Routine CheckConnection();

private:
    engine::Routine sendData(std::shared_ptr<engine::WebRequest> request);
    std::string resource(const std::string& file) const;

    bool m_askedAlternative = false;
    bool m_iconListening = false;
};

/// True when text looks like a package identifier: letters, digits, '_' and '.'.
bool isPackageIdentifier(const std::string& text);

}  // namespace game
