#include "tavo/adnetworks/UnityAdsClient.h"

#include <algorithm>
#include <map>
#include <optional>
#include <utility>

#include "AdHub.h"
#include "tavo/platform/Clock.h"
#include "tavo/platform/Services.h"

namespace tavo::platform {

std::string_view unityAdsErrorName(UnityAdsInitializationError error) {
    switch (error) {
        case UnityAdsInitializationError::InternalError:
            return "INTERNAL_ERROR";
        case UnityAdsInitializationError::InvalidArgument:
            return "INVALID_ARGUMENT";
        case UnityAdsInitializationError::AdBlockerDetected:
            return "AD_BLOCKER_DETECTED";
    }
    return "UNKNOWN";
}

std::string_view unityAdsErrorName(UnityAdsLoadError error) {
    switch (error) {
        case UnityAdsLoadError::InitializeFailed:
            return "INITIALIZE_FAILED";
        case UnityAdsLoadError::InternalError:
            return "INTERNAL_ERROR";
        case UnityAdsLoadError::InvalidArgument:
            return "INVALID_ARGUMENT";
        case UnityAdsLoadError::NoFill:
            return "NO_FILL";
        case UnityAdsLoadError::Timeout:
            return "TIMEOUT";
    }
    return "UNKNOWN";
}

std::string_view unityAdsErrorName(UnityAdsShowError error) {
    switch (error) {
        case UnityAdsShowError::NotInitialized:
            return "NOT_INITIALIZED";
        case UnityAdsShowError::NotReady:
            return "NOT_READY";
        case UnityAdsShowError::VideoPlayerError:
            return "VIDEO_PLAYER_ERROR";
        case UnityAdsShowError::InvalidArgument:
            return "INVALID_ARGUMENT";
        case UnityAdsShowError::NoConnection:
            return "NO_CONNECTION";
        case UnityAdsShowError::AlreadyShowing:
            return "ALREADY_SHOWING";
        case UnityAdsShowError::InternalError:
            return "INTERNAL_ERROR";
    }
    return "UNKNOWN";
}

namespace {

struct Placement {
    bool ready = false;
    bool waiting = false;            // an attempt is scheduled, or its ready event is queued
    bool loading = false;            // an explicit load is under way
    std::int64_t readyAt = 0;        // platform-clock ticks of the delivered "ready"
    std::optional<AdFormat> format;  // set by knowPlacement(id, format)
};

struct Listener {
    UnityAdsListener* listener;
    std::weak_ptr<const void> life;
};

}  // namespace

struct UnityAdsClient::Impl {
    std::shared_ptr<detail::AdHub> hub;
    AdCallLog calls;
    OptString gameId;
    bool testMode = false;
    bool initialised = false;
    bool initFailed = false;  // the game id was malformed: nothing ever loads
    std::int64_t initTicks = 0;
    std::vector<Listener> listeners;
    std::map<std::string, Placement, std::less<>> placements;

    UnityAdsBannerPosition bannerPosition = UnityAdsBannerPosition::BottomCenter;
    std::optional<std::pair<UnityAdsBannerLoadOptions, detail::GuardToken>> latestLoad;
    std::optional<std::pair<UnityAdsBannerShowOptions, detail::GuardToken>> latestShow;
    std::string latestLoadUnit;  // the placement of the latest banner load
    std::string bannerUnit;      // the placement whose banner is loaded
    bool bannerLoaded = false;
    bool bannerVisible = false;
    bool bannerPaid = true;  // the loaded banner's impression was counted

    explicit Impl(std::shared_ptr<detail::AdHub> h) : hub(std::move(h)) {
        hub->onEnd([this] {
            // The process ends: its banner leaves the screen with it.
            if (bannerVisible) hub->presenter().hideBanner(display(AdFormat::Banner, bannerUnit));
            bannerVisible = false;
        });
    }

    AdFormat formatOf(const std::string& id) const {
        const auto it = placements.find(id);
        if (it != placements.end() && it->second.format) return *it->second.format;
        const auto& rewarded = hub->settings().unityRewardedPlacements;
        return std::find(rewarded.begin(), rewarded.end(), id) != rewarded.end() ? AdFormat::Rewarded
                                                                                 : AdFormat::Interstitial;
    }

    void postShowFailure(const std::string& id, UnityAdsShowError error, const std::string& message) {
        hub->post([this, id, error, message] {
            toListeners([&](UnityAdsListener& l) { l.onUnityAdsShowFailure(id, error, message); });
        });
    }
    void postRevenue(const std::string& id, const AdImpressionValue& value) {
        hub->post(
            [this, id, value] { toListeners([&](UnityAdsListener& l) { l.onUnityAdsRevenue(id, value); }); });
    }
    void postLoaded(const std::string& id) {
        hub->post([this, id] {
            Placement& p = placements[id];
            p.loading = false;
            toListeners([&](UnityAdsListener& l) { l.onUnityAdsAdLoaded(id); });
        });
    }
    void postFailedToLoad(const std::string& id, UnityAdsLoadError error, const std::string& message) {
        hub->post([this, id, error, message] {
            placements[id].loading = false;
            toListeners([&](UnityAdsListener& l) { l.onUnityAdsFailedToLoad(id, error, message); });
        });
    }
    // A failed show: why, then "finished" with Failed.
    void failShow(const std::string& id, UnityAdsShowError error, const std::string& message) {
        hub->log("ads: Unity Ads show " + id + ": failed: " + message);
        if (!hub->sandbox()) return;
        postShowFailure(id, error, message);
        postFinish(id, UnityAdsShowResult::Failed);
    }
    std::string noFillMessage() const {
        return hub->settings().failureMessage.empty() ? "No fill" : hub->settings().failureMessage;
    }

    void record(std::string op, const OptString& unit, std::string detail = {}) {
        hub->record(calls, AdNetwork::UnityAds, AdCall{std::move(op), unit, std::move(detail), 0});
    }

    // Delivers to each listener alive at that moment (one that an earlier listener's handler destroyed is
    // skipped).
    template <typename F>
    void toListeners(F f) {
        std::vector<Listener> snapshot = listeners;
        for (const auto& l : snapshot)
            if (!l.life.expired()) f(*l.listener);
        std::erase_if(listeners, [](const Listener& l) { return l.life.expired(); });
    }

    void postReady(const std::string& id) {
        hub->post([this, id] {
            Placement& p = placements[id];
            p.ready = true;
            p.waiting = false;
            p.readyAt = clock().nowTicks();
            toListeners([&](UnityAdsListener& l) { l.onUnityAdsReady(id); });
        });
    }
    void postError(const std::string& message) {
        hub->post([this, message] { toListeners([&](UnityAdsListener& l) { l.onUnityAdsError(message); }); });
    }
    void postStart(const std::string& id) {
        hub->post([this, id] { toListeners([&](UnityAdsListener& l) { l.onUnityAdsStart(id); }); });
    }
    void postFinish(const std::string& id, UnityAdsShowResult result) {
        hub->post([this, id, result] {
            toListeners([&](UnityAdsListener& l) { l.onUnityAdsFinish(id, result); });
        });
    }

    // Sandbox: the placement tries to become ready `seconds` from now.
    void scheduleAttempt(const std::string& id, double seconds) {
        if (!hub->sandbox() || !initialised || initFailed) return;
        Placement& p = placements[id];
        if (p.ready || p.waiting) return;
        p.waiting = true;
        hub->after(seconds, [this, id] { attempt(id); });
    }

    void attempt(const std::string& id) {
        Placement& p = placements[id];
        if (p.ready) {
            p.waiting = false;
            return;
        }
        if (hub->drawFill(AdNetwork::UnityAds)) {
            hub->log("ads: Unity Ads placement " + id + " ready");
            postReady(id);  // stays waiting until the ready event is delivered
        } else {
            hub->log("ads: Unity Ads placement " + id + ": no fill (" + noFillMessage() + ")");
            if (hub->chance(hub->settings().unityErrorRate)) postError(noFillMessage());
            p.waiting = false;
            scheduleAttempt(id, hub->settings().unityReadySeconds);
        }
    }

    // Sandbox: a placement named for the first time attempts when the delay after initialisation has passed.
    void know(const OptString& id) {
        if (detail::missingUnit(id)) return;
        auto [it, added] = placements.try_emplace(*id);
        if (!added || !hub->sandbox() || !initialised) return;
        const double sinceInit = static_cast<double>(clock().nowTicks() - initTicks) / TICKS_PER_SECOND;
        scheduleAttempt(*id, std::max(0.0, hub->settings().unityReadySeconds - sinceInit));
    }

    AdDisplay display(AdFormat format, const std::string& id) const {
        return AdDisplay{AdNetwork::UnityAds, format, id, 0};
    }

    template <typename Options, typename F>
    void postBanner(const std::pair<Options, detail::GuardToken>& target, F call) {
        hub->post([options = target.first, guard = target.second, call] {
            if (guard.alive()) call(options);
        });
    }

    // The banner of `id` is loaded (at delivery, whether or not its receiver is still there).
    void postBannerLoaded(const std::pair<UnityAdsBannerLoadOptions, detail::GuardToken>& target,
                          const std::string& id) {
        hub->post([this, options = target.first, guard = target.second, id] {
            bannerLoaded = true;
            bannerUnit = id;
            bannerPaid = false;
            if (guard.alive() && options.loaded) options.loaded();
        });
    }
};

UnityAdsClient::UnityAdsClient(std::shared_ptr<detail::AdHub> hub)
    : m_impl(std::make_unique<Impl>(std::move(hub))) {}
UnityAdsClient::~UnityAdsClient() = default;

void UnityAdsClient::initialize(const OptString& gameId, bool testMode) {
    m_impl->record("initialize", gameId, testMode ? "testMode=true" : "testMode=false");
    m_impl->gameId = gameId;
    m_impl->testMode = testMode;
    if (m_impl->initialised) return;
    m_impl->initialised = true;
    if (!m_impl->hub->sandbox()) return;
    Impl* impl = m_impl.get();
    const std::string_view id = textOf(gameId);
    if (m_impl->hub->settings().checkAppIds &&
        (id.empty() || !std::all_of(id.begin(), id.end(), detail::isDigit))) {
        m_impl->initFailed = true;
        const std::string message = "Initialization failed: invalid game id " + std::string(id);
        m_impl->hub->log("ads: Unity Ads " + message);
        m_impl->hub->post([impl, message] {
            impl->toListeners([&](UnityAdsListener& l) {
                l.onUnityAdsInitializationFailed(UnityAdsInitializationError::InvalidArgument, message);
            });
        });
        m_impl->postError(message);
        return;
    }
    m_impl->hub->post(
        [impl] { impl->toListeners([](UnityAdsListener& l) { l.onUnityAdsInitializationComplete(); }); });
    m_impl->initTicks = clock().nowTicks();
    for (auto& [id, p] : m_impl->placements)
        m_impl->scheduleAttempt(id, m_impl->hub->settings().unityReadySeconds);
}

bool UnityAdsClient::initialised() const {
    return m_impl->initialised && !m_impl->initFailed;
}
const OptString& UnityAdsClient::gameId() const {
    return m_impl->gameId;
}
bool UnityAdsClient::testMode() const {
    return m_impl->testMode;
}

void UnityAdsClient::addListener(UnityAdsListener* listener) {
    m_impl->record("addListener", std::nullopt);
    if (listener) m_impl->listeners.push_back({listener, listener->lifetime()});
}

bool UnityAdsClient::isReady(const OptString& placementId) {
    m_impl->know(placementId);
    const std::string_view id = textOf(placementId);
    if (m_impl->bannerLoaded && m_impl->bannerUnit == id && !id.empty()) return true;
    auto it = m_impl->placements.find(id);
    return it != m_impl->placements.end() && it->second.ready;
}

bool UnityAdsClient::readyNow(const OptString& placementId) const {
    const std::string_view id = textOf(placementId);
    if (m_impl->bannerLoaded && m_impl->bannerUnit == id && !id.empty()) return true;
    auto it = m_impl->placements.find(id);
    return it != m_impl->placements.end() && it->second.ready;
}

void UnityAdsClient::show(const OptString& placementId) {
    m_impl->record("show", placementId);
    m_impl->know(placementId);
    const std::string id(textOf(placementId));
    auto it = m_impl->placements.find(id);
    const bool ready = it != m_impl->placements.end() && it->second.ready;
    if (!ready) {
        if (m_impl->initFailed)
            m_impl->failShow(id, UnityAdsShowError::NotInitialized, "Unity Ads is not initialised");
        else
            m_impl->failShow(id, UnityAdsShowError::NotReady, "Placement " + id + " is not ready");
        return;
    }
    detail::AdHub& hub = *m_impl->hub;
    if (hub.sandbox() && hub.fullScreenOnScreen() > 0) {
        m_impl->failShow(id, UnityAdsShowError::AlreadyShowing, "An ad is already showing");  // stays ready
        return;
    }
    it->second.ready = false;  // a full-screen ad is shown once
    if (!hub.sandbox()) return;
    if (hub.expired(it->second.readyAt, hub.settings().unityAdLifetimeSeconds)) {
        m_impl->failShow(id, UnityAdsShowError::NotReady, "The ad has expired");
        m_impl->scheduleAttempt(id, hub.settings().unityReadySeconds);
        return;
    }
    if (hub.chance(hub.settings().showFailureRate)) {
        m_impl->failShow(id, UnityAdsShowError::VideoPlayerError, "Video player error");
        m_impl->scheduleAttempt(id, hub.settings().unityReadySeconds);
        return;
    }
    const AdFormat format = m_impl->formatOf(id);
    m_impl->postStart(id);
    m_impl->postRevenue(id, hub.impression(AdNetwork::UnityAds, format));
    m_impl->scheduleAttempt(id, hub.settings().unityReadySeconds);
    Impl* impl = m_impl.get();
    hub.presentFullScreen(m_impl->display(format, id), [impl, id](AdEnding e) {
        impl->postFinish(
            id, e == AdEnding::Completed ? UnityAdsShowResult::Finished : UnityAdsShowResult::Skipped);
    });
}

void UnityAdsClient::knowPlacement(const std::string& placementId, AdFormat format) {
    m_impl->know(placementId);
    if (!placementId.empty()) m_impl->placements[placementId].format = format;
}

void UnityAdsClient::load(const OptString& placementId) {
    m_impl->record("load", placementId);
    m_impl->know(placementId);
    if (!m_impl->hub->sandbox()) return;
    const std::string id(textOf(placementId));
    if (detail::missingUnit(placementId)) {
        m_impl->postFailedToLoad(id, UnityAdsLoadError::InvalidArgument, "Invalid placement id");
        return;
    }
    if (!m_impl->initialised || m_impl->initFailed) {
        m_impl->postFailedToLoad(id, UnityAdsLoadError::InitializeFailed, "Unity Ads is not initialised");
        return;
    }
    Placement& p = m_impl->placements[id];
    if (p.loading) {
        m_impl->hub->log("ads: Unity Ads load " + id + ": ignored, a load is under way");
        return;
    }
    p.loading = true;
    p.ready = false;  // the ad it held, expired or not, is replaced
    const detail::AdHub::LoadDraw draw = m_impl->hub->drawLoad(AdNetwork::UnityAds);
    Impl* impl = m_impl.get();
    m_impl->hub->after(draw.seconds, [impl, id, draw] {
        using End = detail::AdHub::LoadEnd;
        if (draw.end == End::Filled) {
            impl->hub->log("ads: Unity Ads placement " + id + " loaded");
            impl->postLoaded(id);
            impl->postReady(id);
        } else if (draw.end == End::NoFill) {
            impl->hub->log("ads: Unity Ads load " + id + " failed: " + impl->noFillMessage());
            impl->postFailedToLoad(id, UnityAdsLoadError::NoFill, impl->noFillMessage());
        } else {
            impl->hub->log("ads: Unity Ads load " + id + " failed: Request timed out");
            impl->postFailedToLoad(id, UnityAdsLoadError::Timeout, "Request timed out");
        }
    });
}

void UnityAdsClient::knowPlacement(const std::string& placementId) {
    m_impl->know(placementId);
}

void UnityAdsClient::setBannerPosition(UnityAdsBannerPosition position) {
    m_impl->record("banner.setPosition", std::nullopt,
                   position == UnityAdsBannerPosition::TopCenter ? "topCenter" : "bottomCenter");
    m_impl->bannerPosition = position;
}

UnityAdsBannerPosition UnityAdsClient::bannerPosition() const {
    return m_impl->bannerPosition;
}

void UnityAdsClient::loadBanner(const OptString& placementId, UnityAdsBannerLoadOptions options) {
    m_impl->record("banner.load", placementId);
    detail::GuardToken guard(options.guard);
    m_impl->latestLoad.emplace(std::move(options), guard);
    m_impl->latestLoadUnit = std::string(textOf(placementId));
    if (!m_impl->hub->sandbox()) return;
    auto target = *m_impl->latestLoad;
    std::string failure;
    double seconds = m_impl->hub->latency();
    bool filled = false;
    if (detail::missingUnit(placementId)) {
        failure = "Invalid placement id";
    } else if (!m_impl->initialised) {
        failure = "Unity Ads is not initialised";
    } else if (m_impl->initFailed) {
        failure = "Unity Ads is not initialised: the game id is invalid";
    } else {
        const detail::AdHub::LoadDraw draw = m_impl->hub->drawLoad(AdNetwork::UnityAds);
        seconds = draw.seconds;
        filled = draw.end == detail::AdHub::LoadEnd::Filled;
        if (draw.end == detail::AdHub::LoadEnd::NoFill) failure = m_impl->noFillMessage();
        if (draw.end == detail::AdHub::LoadEnd::NetworkError || draw.end == detail::AdHub::LoadEnd::TimedOut)
            failure = "Request timed out";
    }
    const std::string id(textOf(placementId));
    Impl* impl = m_impl.get();
    m_impl->hub->after(seconds, [impl, target, filled, failure, id] {
        if (filled) {
            impl->hub->log("ads: Unity Ads banner " + id + ": loaded");
            impl->postBannerLoaded(target, id);
        } else {
            impl->hub->log("ads: Unity Ads banner " + id + ": load failed: " + failure);
            impl->postBanner(target, [failure](const UnityAdsBannerLoadOptions& o) {
                if (o.error) o.error(failure);
            });
        }
    });
}

void UnityAdsClient::showBanner(const OptString& placementId, UnityAdsBannerShowOptions options) {
    m_impl->record("banner.show", placementId);
    detail::GuardToken guard(options.guard);
    m_impl->latestShow.emplace(std::move(options), guard);
    const std::string id(textOf(placementId));
    if (!m_impl->bannerLoaded || m_impl->bannerUnit != id) {
        m_impl->hub->log("ads: Unity Ads banner " + id + ": show ignored, no banner is loaded");
        return;
    }
    const bool wasVisible = m_impl->bannerVisible;
    m_impl->bannerVisible = true;
    if (!m_impl->hub->sandbox()) return;
    if (!wasVisible)
        m_impl->hub->presenter().showBanner(m_impl->display(AdFormat::Banner, id),
                                            m_impl->bannerPosition == UnityAdsBannerPosition::TopCenter
                                                ? BannerSide::Top
                                                : BannerSide::Bottom);
    m_impl->postBanner(*m_impl->latestShow, [](const UnityAdsBannerShowOptions& o) {
        if (o.shown) o.shown();
    });
    if (!m_impl->bannerPaid) {
        m_impl->bannerPaid = true;
        const AdImpressionValue value = m_impl->hub->impression(AdNetwork::UnityAds, AdFormat::Banner);
        m_impl->postBanner(*m_impl->latestShow, [value](const UnityAdsBannerShowOptions& o) {
            if (o.revenue) o.revenue(value);
        });
    }
    if (!wasVisible && m_impl->hub->chance(m_impl->hub->settings().clickRate))
        m_impl->postBanner(*m_impl->latestShow, [](const UnityAdsBannerShowOptions& o) {
            if (o.clicked) o.clicked();
        });
}

void UnityAdsClient::hideBanner(bool destroy) {
    m_impl->record("banner.hide", std::nullopt, destroy ? "destroy=true" : "destroy=false");
    const bool wasVisible = m_impl->bannerVisible;
    m_impl->bannerVisible = false;
    if (destroy) m_impl->bannerLoaded = false;
    if (!wasVisible || !m_impl->hub->sandbox()) return;
    m_impl->hub->presenter().hideBanner(m_impl->display(AdFormat::Banner, m_impl->bannerUnit));
    if (m_impl->latestShow)
        m_impl->postBanner(*m_impl->latestShow, [](const UnityAdsBannerShowOptions& o) {
            if (o.hidden) o.hidden();
        });
}

bool UnityAdsClient::isBannerLoaded(const OptString& placementId) const {
    return !detail::missingUnit(placementId) && m_impl->bannerLoaded && m_impl->bannerUnit == *placementId;
}

void UnityAdsClient::raiseReady(const std::string& placementId) {
    m_impl->postReady(placementId);
}
void UnityAdsClient::raiseError(const std::string& message) {
    m_impl->postError(message);
}
void UnityAdsClient::raiseStart(const std::string& placementId) {
    m_impl->postStart(placementId);
}
void UnityAdsClient::raiseShowFailure(const std::string& placementId, UnityAdsShowError error,
                                      const std::string& message) {
    m_impl->postShowFailure(placementId, error, message);
}
void UnityAdsClient::raiseRevenue(const std::string& placementId, const AdImpressionValue& value) {
    m_impl->postRevenue(placementId, value);
}
void UnityAdsClient::raiseFinish(const std::string& placementId, UnityAdsShowResult result) {
    m_impl->postFinish(placementId, result);
}

bool UnityAdsClient::raiseBannerLoaded() {
    if (!m_impl->latestLoad) return false;
    m_impl->postBannerLoaded(*m_impl->latestLoad, m_impl->latestLoadUnit);
    return true;
}

bool UnityAdsClient::raiseBannerError(const std::string& message) {
    if (!m_impl->latestLoad) return false;
    m_impl->postBanner(*m_impl->latestLoad, [message](const UnityAdsBannerLoadOptions& o) {
        if (o.error) o.error(message);
    });
    return true;
}

bool UnityAdsClient::raiseBannerShown() {
    if (!m_impl->latestShow) return false;
    m_impl->postBanner(*m_impl->latestShow, [](const UnityAdsBannerShowOptions& o) {
        if (o.shown) o.shown();
    });
    return true;
}

bool UnityAdsClient::raiseBannerHidden() {
    if (!m_impl->latestShow) return false;
    m_impl->postBanner(*m_impl->latestShow, [](const UnityAdsBannerShowOptions& o) {
        if (o.hidden) o.hidden();
    });
    return true;
}

bool UnityAdsClient::raiseBannerClicked() {
    if (!m_impl->latestShow) return false;
    m_impl->postBanner(*m_impl->latestShow, [](const UnityAdsBannerShowOptions& o) {
        if (o.clicked) o.clicked();
    });
    return true;
}

const AdCallLog& UnityAdsClient::calls() const {
    return m_impl->calls;
}
AdCallLog& UnityAdsClient::calls() {
    return m_impl->calls;
}

}  // namespace tavo::platform
