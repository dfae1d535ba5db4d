/*
 * Simulates an ad service by turning each load into a countdown and each outcome into a queued
 * event. AdAgent holds the state: a load puts its slot into Loading, tick counts it down to Ready
 * or Empty, and a show uses up a Ready slot and sets a showing flag. AdEventRelay drives this once
 * a frame by calling tick, then copies the agent's flags onto three panels whose buttons call back
 * into the agent. adAgent ties the two together and has to create the agent first, because the
 * relay's buttons keep a pointer to it.
 */
#include "kit/ads/ads.h"

#include "engine/log/log.h"
#include "engine/settings/settings.h"
#include "engine/ui/ui.h"

namespace kit {

using namespace engine;

namespace {

// Also the error for a show requested while the same kind of ad is already on screen, since that
// show has emptied the slot.
const AdError kNotReady{509, "no ad loaded"};
const AdError kNoFill{508, "no fill (test placements only)"};
const AdError kShowFailed{520, "show failed (asked to fail)"};

// The canvas of the test placements draws above every game canvas.
constexpr int kAdsCanvasOrder = 1000;

// Anchors are fractions of the parent with y running downwards, so {1, 0} is the top right corner;
// the offsets then move the two corners from their anchors.
SceneObject* element(World& w, const std::string& name, SceneObject* parent, glm::vec2 anchorMin, glm::vec2 anchorMax,
                     glm::vec2 offsetMin, glm::vec2 offsetMax) {
    SceneObject* o = w.createObject(name, parent);
    auto* rect = o->addComponent<UiRect>();
    rect->anchorMin = anchorMin;
    rect->anchorMax = anchorMax;
    rect->offsetMin = offsetMin;
    rect->offsetMax = offsetMax;
    return o;
}

// With zero offsets the text box fills exactly the anchored part of the parent: {0, 0.3} to {1,
// 0.5} is a full-width band a fifth of its height.
void label(World& w, SceneObject* parent, const std::string& text, int size, glm::vec2 anchorMin, glm::vec2 anchorMax) {
    SceneObject* o = element(w, "Label", parent, anchorMin, anchorMax, {0, 0}, {0, 0});
    auto* t = o->addComponent<Text>();
    t->text = text;
    t->fontSize = size;
    t->color = {1, 1, 1, 1};
}

// A null onClick leaves the object without a Button, so the panel is only a coloured background.
void panel(SceneObject* o, Color color, std::function<void()> onClick) {
    o->addComponent<Image>()->color = color;
    if (onClick) o->addComponent<Button>()->onClick.addListener(std::move(onClick));
}

}  // namespace

// ---------------------------------------------------------------------------
// AdAgent

void AdAgent::init(const std::string& appKey) {
    // Each SDK call is recorded before its guards, so repeated and refused calls show up in the
    // list too.
    calls.push_back("init " + appKey);
    if (m_initialised) return;
    m_initialised = true;
    // Rewarded videos load by themselves once the SDK runs.
    startLoad(m_rewarded, [this] { RewardedVideoAvailabilityChangedEvent.emit(true); }, [] {});
}

// Reloading takes the slot out of Ready, so a banner on screen disappears until the new load
// completes. The size is only recorded, and the panel keeps its fixed dimensions.
void AdAgent::loadBanner(int size, int position) {
    calls.push_back("loadBanner " + std::to_string(size) + " " + std::to_string(position));
    m_bannerPosition = position == kBannerBottom ? kBannerBottom : kBannerTop;
    startLoad(m_banner, [this] { BannerAdLoadedEvent.emit(); }, [this] { BannerAdLoadFailedEvent.emit(kNoFill); });
}

void AdAgent::displayBanner() {
    calls.push_back("displayBanner");
    // This only sets a flag, and bannerVisible also needs a Ready slot. The flag starts out true,
    // so a first banner appears on loading without this call, and hideBanner may come before the
    // load.
    m_bannerShown = true;
}

void AdAgent::hideBanner() {
    calls.push_back("hideBanner");
    m_bannerShown = false;
}

void AdAgent::loadInterstitial() {
    calls.push_back("loadInterstitial");
    // Only an empty slot starts a load, so asking again while one is pending or ready neither
    // restarts the countdown nor raises a second ready event.
    if (m_interstitial != Slot::Empty) return;
    startLoad(m_interstitial, [this] { InterstitialAdReadyEvent.emit(); },
              [this] { InterstitialAdLoadFailedEvent.emit(kNoFill); });
}

void AdAgent::showInterstitial() {
    calls.push_back("showInterstitial");
    if (m_interstitial != Slot::Ready || m_interstitialShowing || failShows) {
        // The error is chosen now, not at delivery, so changing failShows before the next tick
        // does not alter it. A requested failure takes precedence over a slot that is not ready,
        // and leaves a ready slot ready.
        queue([this, e = failShows ? kShowFailed : kNotReady] { InterstitialAdShowFailedEvent.emit(e); });
        return;
    }
    // The ad is used up as it opens, not as it closes, so the next one can already be loaded while
    // this one is showing.
    m_interstitial = Slot::Empty;
    m_interstitialShowing = true;
    queue([this] { InterstitialAdOpenedEvent.emit(); });
    queue([this] { InterstitialAdShowSucceededEvent.emit(); });
}

void AdAgent::showRewardedVideo() {
    calls.push_back("showRewardedVideo");
    if (m_rewarded != Slot::Ready || m_rewardedShowing || failShows) {
        queue([this, e = failShows ? kShowFailed : kNotReady] { RewardedVideoAdShowFailedEvent.emit(e); });
        return;
    }
    m_rewarded = Slot::Empty;
    m_rewardedShowing = true;
    queue([this] { RewardedVideoAdOpenedEvent.emit(); });
    queue([this] { RewardedVideoAdStartedEvent.emit(); });
    // Availability is announced as false after the opened and started events, though
    // isRewardedVideoAvailable already answers false as soon as the slot is emptied.
    queue([this] { RewardedVideoAvailabilityChangedEvent.emit(false); });
}

void AdAgent::validateIntegration() {
    calls.push_back("validateIntegration");
    log::info(std::string("ad SDK stand-in: integration checked, placements ") +
              (mode == Mode::Test ? "are labelled test panels" : "are off (setting ads=off)"));
}

void AdAgent::clickBanner() {
    if (bannerVisible()) queue([this] { BannerAdClickedEvent.emit(); });
}

void AdAgent::clickInterstitial() {
    if (m_interstitialShowing) queue([this] { InterstitialAdClickedEvent.emit(); });
}

// Closing does not load a successor; the game has to call loadInterstitial again, unlike the
// rewarded video, which reloads itself on closing.
void AdAgent::closeInterstitial() {
    if (!m_interstitialShowing) return;
    m_interstitialShowing = false;
    queue([this] { InterstitialAdClosedEvent.emit(); });
}

// Handlers hear ended, rewarded, closed, in that order, so the reward has arrived by the time a
// closed handler resumes the game. A second close returns early and grants no second reward.
void AdAgent::closeRewardedVideo() {
    if (!m_rewardedShowing) return;
    m_rewardedShowing = false;
    queue([this] { RewardedVideoAdEndedEvent.emit(); });
    queue([this] { RewardedVideoAdRewardedEvent.emit({"DefaultRewardedVideo", "Virtual Item", 1}); });
    queue([this] { RewardedVideoAdClosedEvent.emit(); });
    startLoad(m_rewarded, [this] { RewardedVideoAvailabilityChangedEvent.emit(true); }, [] {});
}

void AdAgent::startLoad(Slot& slot, std::function<void()> loaded, std::function<void()> failed) {
    slot = Slot::Loading;
    // Switched off, a load simply never completes.
    if (mode == Mode::Off) return;
    // The entry points at a slot inside this agent and its callbacks capture the agent, so the
    // agent must stay at one address while loads are pending.
    m_loads.push_back({&slot, loadDelay, std::move(loaded), std::move(failed)});
}

void AdAgent::tick(double delta) {
    std::vector<PendingLoad> finished;
    std::erase_if(m_loads, [&](PendingLoad& load) {
        // A load completes on the first tick that brings it to zero or below: with a delay of 1.0
        // and ticks of 0.4 it goes 0.6, 0.2, -0.2 and completes on the third.
        load.remaining -= delta;
        if (load.remaining > 0) return false;
        finished.push_back(std::move(load));
        return true;
    });
    // Slots are updated before any event goes out, so a ready handler can show its ad at once.
    // failLoads is read here, at completion, and therefore also affects loads started before it
    // was set.
    for (PendingLoad& load : finished) {
        *load.slot = failLoads ? Slot::Empty : Slot::Ready;
        queue(failLoads ? std::move(load.failed) : std::move(load.loaded));
    }
    // Events queued by the handlers themselves wait for the next frame.
    const auto events = std::exchange(m_events, {});
    for (const auto& event : events) event();
}

AdAgent& adAgent(World& world) {
    AdAgent* agent = world.system<AdAgent>();
    if (!agent) {
        // The setting is read only when the agent is made, so later changes to it have no effect
        // on this world. An empty value means off without a warning.
        const std::string setting = settings(world).get("ads");
        if (setting != "test" && setting != "off" && !setting.empty())
            log::warning("setting ads=\"" + setting + "\" is neither off nor test; ads are off");
        auto made = std::make_unique<AdAgent>(setting == "test" ? AdAgent::Mode::Test : AdAgent::Mode::Off);
        agent = made.get();
        world.addSystem(std::move(made));
    }
    // Checked on every call, not just the first, so a missing relay is replaced; without one
    // nothing calls tick and no event is delivered.
    if (!world.findPath("AdsSdk")) {
        SceneObject* relay = world.createObject("AdsSdk");
        relay->keepAlive();
        relay->addComponent<AdEventRelay>();
    }
    return *agent;
}

// ---------------------------------------------------------------------------
// AdEventRelay

void AdEventRelay::onCreated() {
    World& w = world();
    SceneObject& root = object();
    root.addComponent<Canvas>()->sortOrder = kAdsCanvasOrder;
    AdAgent* agent = w.system<AdAgent>();

    SceneObject* banner = element(w, "Banner", &root, {0.5f, 0}, {0.5f, 0}, {-160, 0}, {160, 50});
    panel(banner, {0.15f, 0.15f, 0.2f, 0.95f}, [agent] { agent->clickBanner(); });
    label(w, banner, "TEST BANNER AD", 20, {0, 0}, {1, 1});

    SceneObject* interstitial = element(w, "Interstitial", &root, {0, 0}, {1, 1}, {0, 0}, {0, 0});
    panel(interstitial, {0.1f, 0.1f, 0.15f, 0.97f}, [agent] { agent->clickInterstitial(); });
    label(w, interstitial, "TEST INTERSTITIAL AD", 40, {0, 0.3f}, {1, 0.5f});
    label(w, interstitial, "a placeholder: no real advertising", 22, {0, 0.5f}, {1, 0.6f});
    SceneObject* close = element(w, "Close", interstitial, {1, 0}, {1, 0}, {-90, 20}, {-20, 90});
    panel(close, {0.8f, 0.8f, 0.8f, 1}, [agent] { agent->closeInterstitial(); });
    label(w, close, "X", 36, {0, 0}, {1, 1});
    // The label helper writes in white, which would hardly show on the light grey button.
    close->findPath("Label")->component<Text>()->color = {0, 0, 0, 1};

    SceneObject* rewarded = element(w, "RewardedVideo", &root, {0, 0}, {1, 1}, {0, 0}, {0, 0});
    panel(rewarded, {0.1f, 0.15f, 0.1f, 0.97f}, nullptr);
    label(w, rewarded, "TEST REWARDED VIDEO", 40, {0, 0.3f}, {1, 0.5f});
    SceneObject* closeVideo = element(w, "Close", rewarded, {1, 0}, {1, 0}, {-90, 20}, {-20, 90});
    panel(closeVideo, {0.8f, 0.8f, 0.8f, 1}, [agent] { agent->closeRewardedVideo(); });
    label(w, closeVideo, "X", 36, {0, 0}, {1, 1});
    closeVideo->findPath("Label")->component<Text>()->color = {0, 0, 0, 1};

    m_banner = banner;
    m_interstitial = interstitial;
    m_rewarded = rewarded;
    layOut();
}

void AdEventRelay::onUpdate() {
    // Ticking before the layout lets the panels reflect, in the same frame, whatever the handlers
    // have just shown or hidden. Unscaled time keeps loads running while the game is paused.
    if (AdAgent* agent = world().system<AdAgent>()) agent->tick(world().time().unscaledDeltaTime);
    layOut();
}

void AdEventRelay::layOut() {
    const AdAgent* agent = world().system<AdAgent>();
    if (!agent || !m_banner || !m_interstitial || !m_rewarded) return;
    m_banner->setActive(agent->bannerVisible());
    auto* rect = m_banner->component<UiRect>();
    const bool bottom = agent->bannerPosition() == kBannerBottom;
    // Both anchors sit on one edge and the offsets reach inwards from it: at the bottom the banner
    // spans -50 to 0 from the lower edge, at the top 0 to 50 from the upper one.
    rect->anchorMin = rect->anchorMax = {0.5f, bottom ? 1.0f : 0.0f};
    rect->offsetMin = {-160, bottom ? -50.0f : 0.0f};
    rect->offsetMax = {160, bottom ? 0.0f : 50.0f};
    m_interstitial->setActive(agent->interstitialShowing());
    m_rewarded->setActive(agent->rewardedVideoShowing());
}

void registerAds() { ENGINE_REGISTER(AdEventRelay); }

}  // namespace kit
