/*
 * Shows an icon and an interstitial for another game, chosen by a server, and opens that game's
 * store page on a click. onStarted begins a chain of routines: CheckConnection waits for the
 * network, getTextData fetches and checks the package identifier, and getImageData fetches the
 * icon and sets imageAvailable. The show methods and the pulsing in onUpdate stay idle until that
 * flag is set. getUserData is a separate path that fills the device fields and may send them to
 * another server.
 */
#include "game/promotion/cross_promotion.h"

#include <algorithm>
#include <cctype>

#include "engine/device/device.h"
#include "engine/log/log.h"
#include "engine/settings/settings.h"
#include "engine/web/web.h"
#include "game/promotion/store_link.h"
#include "game/base/player_settings.h"

namespace game {

using namespace engine;

namespace {

constexpr double kOfflineAfter = 10.0;  // seconds since the scene loaded

// For text that is all white space, first is the end and last the beginning, so the comparison
// fails and the result is empty instead of a reversed range.
std::string trimmed(const std::string& text) {
    auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    const auto first = std::find_if_not(text.begin(), text.end(), space);
    const auto last = std::find_if_not(text.rbegin(), text.rend(), space).base();
    return first < last ? std::string(first, last) : std::string();
}

// Null both for an unset image and for one without a Button, so callers need a single test.
Button* buttonOf(const Ref<Image>& image) { return image ? image->object().component<Button>() : nullptr; }

}  // namespace

// Filters what the server sends before it is used as a store identifier: "com.example.game"
// passes, while an HTML error page fails at its first angle bracket or space. Empty text and text
// over 255 characters fail too.
bool isPackageIdentifier(const std::string& text) {
    return !text.empty() && text.size() <= 255 && std::all_of(text.begin(), text.end(), [](char c) {
               return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.';
           });
}

void CrossPromotion::bind(ClassBuilder<CrossPromotion>& b) {
    b.field("imageFetched", &CrossPromotion::imageFetched)
        .field("connectedToNetwork", &CrossPromotion::connectedToNetwork)
        .field("imageAvailable", &CrossPromotion::imageAvailable)
        .field("cpImage", &CrossPromotion::cpImage)
        .field("cpImageContainer", &CrossPromotion::cpImageContainer)
        .field("scaleDirection", &CrossPromotion::scaleDirection)
        .field("interstitialIcon", &CrossPromotion::interstitialIcon)
        .field("interstitialBG", &CrossPromotion::interstitialBG)
        .field("downloadButton", &CrossPromotion::downloadButton)
        .field("cancelButton", &CrossPromotion::cancelButton)
        .field("gameId", &CrossPromotion::gameId)
        .field("testingMode", &CrossPromotion::testingMode)
        .field("date", &CrossPromotion::date)
        .field("gameName", &CrossPromotion::gameName)
        .field("deviceId", &CrossPromotion::deviceId)
        .field("deviceModel", &CrossPromotion::deviceModel)
        .field("osVersion", &CrossPromotion::osVersion)
        .field("language", &CrossPromotion::language)
        .operation("showCPIcon", &CrossPromotion::showCPIcon)
        .operation("hideCPIcon", &CrossPromotion::hideCPIcon)
        .operation("showCPInterstatial", &CrossPromotion::showCPInterstatial)
        .operation("hideCPInterstitial", &CrossPromotion::hideCPInterstitial)
        .operation("buttonClicked", &CrossPromotion::buttonClicked)
        .operation("getUserData", &CrossPromotion::getUserData)
        .operation("fetchGameId", &CrossPromotion::fetchGameId)
        .operation("fetchImage", &CrossPromotion::fetchImage)
        .operation("CreateOnClickFunctions", &CrossPromotion::CreateOnClickFunctions)
        .routine("getTextData", &CrossPromotion::getTextData)
        .routine("getImageData", &CrossPromotion::getImageData)
        .routine("CheckConnection", &CrossPromotion::CheckConnection);
}

void CrossPromotion::onCreated() { claimInstance(this); }
void CrossPromotion::onDestroyed() { releaseInstance(this); }

void CrossPromotion::onStarted() {
    // Comes before the early returns, so the object is kept alive even when promotion stays idle.
    object().keepAlive();
    if (testingMode) {
        log::info("cross-promotion idle: testing mode");
        return;
    }
    const Settings& s = settings(world());
    if (s.get("promotionServer").empty() || s.get("pingTarget").empty()) {
        log::info("cross-promotion idle: the promotionServer and pingTarget settings are not both set");
        return;
    }
    startRoutine(CheckConnection());
    CreateOnClickFunctions();
}

// Adds the slash between server and file only when the setting lacks it, so both spellings of the
// setting give the same address.
std::string CrossPromotion::resource(const std::string& file) const {
    std::string base = settings(world()).get("promotionServer");
    if (!base.empty() && base.back() != '/') base += '/';
    return base + file;
}

Routine CrossPromotion::CheckConnection() {
    // The limit is measured from this reading, so time that passed in the scene before the routine
    // began does not count against the ping.
    const double start = world().time().timeSinceLevelLoad;
    const auto ping = web(world()).reach(settings(world()).get("pingTarget"), kOfflineAfter);
    for (;;) {
        // A ping that is done without having reached its target does not end the loop; the routine
        // then runs on to the time limit. Success is tested before the limit, so an answer seen in
        // the same pass as the timeout still counts.
        if (ping->done() && ping->reached()) {
            fetchGameId();
            connectedToNetwork = true;
            co_return;
        }
        if (world().time().timeSinceLevelLoad - start > kOfflineAfter) {
            connectedToNetwork = false;
            log::info("cross-promotion: no connection within 10 s; no promotion this run");
            co_return;
        }
        co_await endOfFrame();
    }
}

void CrossPromotion::fetchGameId() { startRoutine(getTextData(resource("id-android.txt"))); }
void CrossPromotion::fetchImage() { startRoutine(getImageData(resource("256-android.png"))); }

// The address is taken by value because the routine outlives the call: the callers pass a
// temporary, and a reference to it would dangle after the first wait.
Routine CrossPromotion::getTextData(std::string url) {
    const auto request = web(world()).get(url);
    while (!request->done()) co_await nextFrame();
    if (!request->error().empty()) {
        log::info("Error .. " + request->error());
        co_return;
    }
    log::info("Found ... ==>" + request->text() + "<==");
    // A text file often ends in a line break, which the identifier check would reject.
    const std::string id = trimmed(request->text());
    if (!isPackageIdentifier(id)) {
        log::warning("cross-promotion: the reply of " + url + " is not a package identifier; no promotion");
        co_return;
    }
    gameId = id;
    if (gameId == device(world()).packageId()) {
        // The server promotes this very game: take the alternative pair, once.
        if (m_askedAlternative) co_return;
        m_askedAlternative = true;
        // Marks the icon as taken care of, since the alternative one is requested right here. When
        // the alternative identifier arrives, the branch below then skips fetchImage(), which
        // would load the regular icon over it.
        imageFetched = true;
        startRoutine(getTextData(resource("id-android2.txt")));
        startRoutine(getImageData(resource("256-android2.png")));
    } else if (!imageFetched) {
        imageFetched = true;
        fetchImage();
    }
}

Routine CrossPromotion::getImageData(std::string url) {
    const auto request = web(world()).get(url, WebRequest::Kind::Image);
    while (!request->done()) co_await nextFrame();
    // The texture decides, not the error text: without one there is nothing to show, and
    // imageAvailable keeps its value.
    if (!request->texture()) {
        log::warning("cross-promotion: no icon from " + url + ": " + request->error());
        co_return;
    }
    imageAvailable = true;
    if (cpImage) cpImage->texture = request->texture();
    if (interstitialIcon) interstitialIcon->texture = request->texture();
    // The interstitial has its icon by now and can be shown even when there is no cpImage to
    // activate.
    if (!cpImage) co_return;
    cpImage->object().setActive(true);
    // fetchImage can be called by name again, and a second listener would make one click run
    // buttonClicked() twice.
    if (Button* button = buttonOf(cpImage); button && !m_iconListening) {
        m_iconListening = true;
        // The listener holds a Ref rather than a bare pointer, so a click after this component is
        // gone does nothing.
        button->onClick.addListener([self = Ref<CrossPromotion>(this)] {
            if (self) self->buttonClicked();
        });
    }
}

void CrossPromotion::CreateOnClickFunctions() {
    // The buttons may outlive this component; the listeners check that it still lives.
    const Ref<CrossPromotion> self(this);
    if (Button* download = buttonOf(downloadButton)) download->onClick.addListener([self] {
            if (self) self->buttonClicked();
        });
    if (Button* cancel = buttonOf(cancelButton)) cancel->onClick.addListener([self] {
            if (self) self->hideCPInterstitial();
        });
}

void CrossPromotion::onUpdate() {
    if (testingMode || !connectedToNetwork || !imageAvailable || !cpImageContainer || !cpImage) return;
    // Reduced motion: the icon holds still at its full size.
    if (world().hasPrefs() && PlayerSettings::load(world().prefs()).reducedMotion) {
        cpImageContainer->setLocalScale({1, 1, 1});
        return;
    }
    // The animation's state is the container's own x scale plus scaleDirection, where true means
    // growing; x is then written to all three axes to keep the icon's proportions.
    const float scale = scaleDirection ? SizeDown(cpImageContainer->localScale().x) : SizeUp(cpImageContainer->localScale().x);
    cpImageContainer->setLocalScale({scale, scale, scale});
}

// Despite its name this shrinks, by 0.0025 per update, and sets scaleDirection on the step that
// reaches 0.85. From 1.0 that takes about 60 updates, so the pace follows the frame rate. The
// container must start above 0.85, as a smaller scale is returned unchanged.
float CrossPromotion::SizeUp(float scale) {
    if (scale > 0.85f) {
        scale -= 0.0025f;
        if (scale <= 0.85f) scaleDirection = true;
    }
    return scale;
}

// The growing half of the pulse: adds 0.0025 per update up to 1.0, then clears scaleDirection so
// that SizeUp takes over.
float CrossPromotion::SizeDown(float scale) {
    if (scale < 1.0f) {
        scale += 0.0025f;
        if (scale >= 1.0f) scaleDirection = false;
    }
    return scale;
}

// A call before the icon has arrived is dropped, not remembered; the caller has to ask again
// later.
void CrossPromotion::showCPIcon() {
    if (imageAvailable && cpImageContainer) cpImageContainer->setActive(true);
}

void CrossPromotion::hideCPIcon() {
    if (cpImageContainer) cpImageContainer->setActive(false);
}

void CrossPromotion::showCPInterstatial() {
    if (imageAvailable && interstitialBG) interstitialBG->object().setActive(true);
}

void CrossPromotion::hideCPInterstitial() {
    if (interstitialBG) interstitialBG->object().setActive(false);
}

// Shared by the icon and the download button. The identifier is checked again here because gameId
// is a bound field and may be empty or set from elsewhere, not only by getTextData.
void CrossPromotion::buttonClicked() {
    hideCPInterstitial();
    if (isPackageIdentifier(gameId)) openStorePage(world(), gameId);
}

void CrossPromotion::getUserData() {
    Device& d = device(world());
    // The fields are filled before the test below, so they hold current values even when nothing
    // is sent.
    date = formatIsoDate(d.now());
    gameName = d.productName();
    deviceId = d.deviceId();
    deviceModel = d.model();
    osVersion = d.operatingSystem();
    language = d.systemLanguage();
    std::string base = settings(world()).get("dataServer");
    if (testingMode || base.empty()) {
        log::info("user-data report not sent: testing mode or no dataServer setting");
        return;
    }
    // The empty setting has already returned, so back() has a character to read.
    if (base.back() != '/') base += '/';
    // Each value is encoded on its own: the ampersand in a name like "Run & Jump" would otherwise
    // begin a new parameter.
    const std::string url = base + "gData_android.php" + "?curdate=" + percentEncode(date) +
                            "&game_name=" + percentEncode(gameName) + "&device_id=" + percentEncode(deviceId) +
                            "&device_model=" + percentEncode(deviceModel) + "&os_version=" + percentEncode(osVersion) +
                            "&language=" + percentEncode(language);
    startRoutine(sendData(web(world()).get(url)));
}

// Holding the shared pointer by value keeps the request alive across the waits. The reply is only
// logged, and a failed report is not repeated.
Routine CrossPromotion::sendData(std::shared_ptr<WebRequest> request) {
    while (!request->done()) co_await nextFrame();
    if (!request->error().empty()) log::info("WWW Error: " + request->error());
    else log::info("WWW Ok!: " + request->text());
}

}  // namespace game
