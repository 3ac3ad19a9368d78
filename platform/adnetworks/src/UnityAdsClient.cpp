#include "tavo/adnetworks/UnityAdsClient.h"

#include <algorithm>
#include <map>
#include <optional>
#include <utility>

#include "AdHub.h"
#include "tavo/platform/Clock.h"
#include "tavo/platform/Services.h"

namespace platform {

namespace {

struct Placement {
    bool ready = false;
    bool waiting = false;      // an attempt is scheduled, or its ready event is queued
    std::int64_t readyAt = 0;  // platform-clock ticks of the delivered "ready"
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

    explicit Impl(std::shared_ptr<detail::AdHub> h) : hub(std::move(h)) {}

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
        if (!hub->sandbox() || !initialised) return;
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
        if (hub->drawFill()) {
            hub->log("ads: Unity Ads placement " + id + " ready");
            postReady(id);  // stays waiting until the ready event is delivered
        } else {
            hub->log("ads: Unity Ads placement " + id + ": no fill (" + hub->settings().failureMessage + ")");
            if (hub->chance(hub->settings().unityErrorRate)) postError(hub->settings().failureMessage);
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
    m_impl->initTicks = clock().nowTicks();
    for (auto& [id, p] : m_impl->placements)
        m_impl->scheduleAttempt(id, m_impl->hub->settings().unityReadySeconds);
}

bool UnityAdsClient::initialised() const {
    return m_impl->initialised;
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
        m_impl->hub->log("ads: Unity Ads show " + id + ": not ready");
        if (m_impl->hub->sandbox()) m_impl->postFinish(id, UnityAdsShowResult::Failed);
        return;
    }
    it->second.ready = false;  // a full-screen ad is shown once
    if (!m_impl->hub->sandbox()) return;
    const bool expired =
        m_impl->hub->expired(it->second.readyAt, m_impl->hub->settings().unityAdLifetimeSeconds);
    if (expired || m_impl->hub->chance(m_impl->hub->settings().showFailureRate)) {
        m_impl->hub->log("ads: Unity Ads show " + id +
                         (expired ? ": failed, the ad has expired" : ": failed"));
        m_impl->postFinish(id, UnityAdsShowResult::Failed);
        m_impl->scheduleAttempt(id, m_impl->hub->settings().unityReadySeconds);
        return;
    }
    m_impl->postStart(id);
    m_impl->scheduleAttempt(id, m_impl->hub->settings().unityReadySeconds);
    std::weak_ptr<detail::AdHub> weakHub = m_impl->hub;
    Impl* impl = m_impl.get();
    const AdDisplay shown = m_impl->display(AdFormat::Interstitial, id);
    m_impl->hub->presenter().presentFullScreen(
        shown, AdPresentation(
                   shown,
                   [weakHub, impl, id](AdEnding e) {
                       auto h = weakHub.lock();
                       if (!h || !h->open()) return false;
                       impl->postFinish(id, e == AdEnding::Completed ? UnityAdsShowResult::Finished
                                                                     : UnityAdsShowResult::Skipped);
                       return true;
                   },
                   m_impl->hub->lifetime()));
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
    if (detail::missingUnit(placementId))
        failure = "Invalid placement id";
    else if (!m_impl->initialised)
        failure = "Unity Ads is not initialised";
    const bool filled = failure.empty() && m_impl->hub->drawFill();
    if (failure.empty() && !filled) failure = m_impl->hub->settings().failureMessage;
    const std::string id(textOf(placementId));
    Impl* impl = m_impl.get();
    m_impl->hub->after(m_impl->hub->latency(), [impl, target, filled, failure, id] {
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

}  // namespace platform
