#pragma once
// Stand-in for the ad-mediation SDK: one agent object per world, made on
// first use, with banner, interstitial and rewarded-video placements and the
// SDK's events. Nothing leaves the machine: the placements are honestly
// labelled test panels drawn on a canvas of their own.
//
// The setting "ads" picks the mode: "off" (loads never complete, nothing
// shows) or "test" (loads complete after loadDelay seconds and the panels
// show). Events are queued and delivered on the main thread by the relay
// component AdEventRelay, never from inside the call that caused them.

#include <functional>
#include <string>
#include <vector>

#include "engine/scene/world.h"

namespace kit {

struct AdError {
    int code = 0;
    std::string description;
};

/// The reward of a rewarded-video placement.
struct AdPlacement {
    std::string placementName;
    std::string rewardName;
    int rewardAmount = 0;
};

/// Banner size and position codes the SDK takes.
constexpr int kBannerSizeStandard = 1;
constexpr int kBannerTop = 1;
constexpr int kBannerBottom = 2;

/// One SDK event: handlers belong to a component and are dropped, unheard,
/// once that component is gone (its handle no longer resolves).
template <class... Args>
class AdEvent {
public:
    /// Adds handler for owner; a handler is never removed while owner lives.
    void subscribe(engine::Component& owner, std::function<void(Args...)> handler) {
        m_handlers.push_back({owner.handle(), std::move(handler)});
    }
    /// Handlers whose owner still lives.
    std::size_t count() const {
        std::size_t n = 0;
        for (const auto& h : m_handlers) n += engine::componentTable().get(h.owner) != nullptr;
        return n;
    }
    void emit(const Args&... args) {
        std::erase_if(m_handlers, [](const Entry& h) { return engine::componentTable().get(h.owner) == nullptr; });
        const auto handlers = m_handlers;  // a handler may subscribe more
        for (const Entry& h : handlers)
            if (engine::componentTable().get(h.owner)) h.handler(args...);
    }

private:
    struct Entry {
        engine::Handle owner;
        std::function<void(Args...)> handler;
    };
    std::vector<Entry> m_handlers;
};

class AdAgent : public engine::System {
public:
    enum class Mode { Off, Test };

    explicit AdAgent(Mode startMode) : mode(startMode) {}

    // The SDK's calls, as the game makes them.
    void init(const std::string& appKey);
    /// size: kBannerSizeStandard; position: kBannerTop or kBannerBottom (other codes: top).
    void loadBanner(int size, int position);
    void displayBanner();
    void hideBanner();
    void loadInterstitial();
    bool isInterstitialReady() const { return m_interstitial == Slot::Ready; }
    void showInterstitial();
    bool isRewardedVideoAvailable() const { return m_rewarded == Slot::Ready; }
    void showRewardedVideo();
    void validateIntegration();

    AdEvent<> BannerAdLoadedEvent;
    AdEvent<AdError> BannerAdLoadFailedEvent;
    AdEvent<> BannerAdClickedEvent;
    AdEvent<> BannerAdScreenPresentedEvent;
    AdEvent<> BannerAdScreenDismissedEvent;
    AdEvent<> BannerAdLeftApplicationEvent;
    AdEvent<> InterstitialAdReadyEvent;
    AdEvent<AdError> InterstitialAdLoadFailedEvent;
    AdEvent<> InterstitialAdShowSucceededEvent;
    AdEvent<AdError> InterstitialAdShowFailedEvent;
    AdEvent<> InterstitialAdClickedEvent;
    AdEvent<> InterstitialAdOpenedEvent;
    AdEvent<> InterstitialAdClosedEvent;
    AdEvent<> RewardedVideoAdOpenedEvent;
    AdEvent<> RewardedVideoAdClosedEvent;
    AdEvent<bool> RewardedVideoAvailabilityChangedEvent;
    AdEvent<> RewardedVideoAdStartedEvent;
    AdEvent<> RewardedVideoAdEndedEvent;
    AdEvent<AdPlacement> RewardedVideoAdRewardedEvent;
    AdEvent<AdError> RewardedVideoAdShowFailedEvent;

    // Knobs of the stand-in, for tests and the desktop build.
    Mode mode;
    double loadDelay = 1.0;  // seconds of unscaled frame time until a load completes
    bool failLoads = false;  // loads complete with a failure event
    bool failShows = false;  // shows fail with a failure event
    /// Every SDK call in order, as "name args" ("loadBanner 1 2").
    std::vector<std::string> calls;

    // What is on the screen now.
    bool initialised() const { return m_initialised; }
    bool bannerVisible() const { return m_banner == Slot::Ready && m_bannerShown; }
    int bannerPosition() const { return m_bannerPosition; }
    bool interstitialShowing() const { return m_interstitialShowing; }
    bool rewardedVideoShowing() const { return m_rewardedShowing; }

    // What a player does to the panels; the panels' buttons call these.
    void clickBanner();
    void clickInterstitial();
    void closeInterstitial();
    void closeRewardedVideo();

    /// Advances loads by delta seconds and delivers queued events. The relay calls it once a frame.
    void tick(double delta);

private:
    enum class Slot { Empty, Loading, Ready };
    struct PendingLoad {
        Slot* slot;
        double remaining;
        std::function<void()> loaded;
        std::function<void()> failed;
    };
    void queue(std::function<void()> event) { m_events.push_back(std::move(event)); }
    void startLoad(Slot& slot, std::function<void()> loaded, std::function<void()> failed);

    bool m_initialised = false;
    Slot m_banner = Slot::Empty;
    bool m_bannerShown = true;
    int m_bannerPosition = kBannerTop;
    Slot m_interstitial = Slot::Empty;
    bool m_interstitialShowing = false;
    Slot m_rewarded = Slot::Empty;
    bool m_rewardedShowing = false;
    std::vector<PendingLoad> m_loads;
    std::vector<std::function<void()>> m_events;
};

/// The SDK's agent of this world: made on first use in the mode of the "ads"
/// setting, together with its keep-alive relay object "AdsSdk". Owned by the world.
AdAgent& adAgent(engine::World& world);

/// Delivers the agent's events each frame and shows its placements.
class AdEventRelay : public engine::Component {
public:
    static void bind(engine::ClassBuilder<AdEventRelay>&) {}
    void onCreated() override;
    void onUpdate() override;

private:
    void layOut();
    engine::ObjectRef m_banner;
    engine::ObjectRef m_interstitial;
    engine::ObjectRef m_rewarded;
};

/// Registers AdEventRelay; call once at start-up.
void registerAds();

}  // namespace kit
